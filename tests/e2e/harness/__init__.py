"""The harness that runs the real programs end to end, shared by the tests (tests/e2e/run.py with
scenarios.py, linux_desktops.py, win32_system.py) and the benchmarks (bench/*/bench.py). Put tests/e2e
on sys.path and import from `harness`.

Modules
  common    Skip (and SKIP = 77), Stop, log, wait_until, Processes (children that end with the harness:
            PR_SET_PDEATHSIG), exit_status, still_running, how_ended (a status or signal in words),
            process_state (the kernel's line on a running one), native_stacks (its threads' stacks),
            command_output, unescape for the fakes' records.
  guards    LinuxGuard(fake, workdir) and WineGuard(fake_exe, prefix, arch), the only per-platform part, and
            Call, the one shape of a recorded shutdown call for both; guard.answer("refuse"|"locked")
            makes the fake answer as such a seat does (success, the default, ends a Wine session).
  programs  the adapters LinuxProgram(exe, guard) and WineProgram(exe, guard): how each starts under its
            guard, where its client area lies in its X window, what its end command must look like;
            WaylandProgram and ScaledProgram(exe, guard, settings) are the Qt program on Wayland and
            with Qt's scaling settings; make(name, exe, fake, workdir, arch) builds an adapter with its
            guard (arch: the Wine prefix's, win32 or win64); stacks(proc, session), its running threads'
            stacks (eu-stack or gdb; under Wine winedbg's "bt all").
  layout    Layout.load(layout.json): the window's control table as the build writes it, controls by
            their names in it ("Combo1", "cmdexecute"): rect(name) at 96 DPI, client_at(dpi), the
            controls seen over the picture, click points; pixels(twips, dpi).
  session   Session, what every session has: its folder, processes and clients' environment, run(argv),
            screenshot(path) -> Image, private D-Bus session and system buses, call and property_of on
            the session bus. XSession(workdir, displays=...): Xvfb -dpi 96 with openbox over a plain
            DESKTOP colour, set_dpi, its xdotool/xwininfo/xprop helpers, window_manager, compositing,
            frame_extents. WaylandSession: the base of a suite's own headless Wayland compositor.
            private_folder (XDG_RUNTIME_DIR).
  images    Image.load(path), one way for screenshots and the window's picture (artwork(), alpha and
            all): pixel, opaque_pixel (None where the picture is see-through), count(colour, rect),
            mask(colour, rect), find(colour), near_cyan(rect); CYAN, the key colour, and hex_colour(colour).
  xlib      TitleWatcher (caption changes stamped as the X server's PropertyNotify arrives), Display
            (managed-window polls and window grabs), XTest (clicks stamped once the server has them),
            window_manager_answers (the window manager handles what comes to it: XSession waits for it).
  window    App(program, session, name, shots, layout, dpi=None): one running program driven through its
            window at a DPI (pick, click, key, answer a message box, caption history); frame_score and
            find_client, which find the client area by its black frame, and find_on_screen, which finds
            it on a whole screen by its frame and artwork; HOURS, MINUTES, MULAI, FRAME, the names of the
            controls the scenarios use; WINDOW_NAME and BOX_NAME, the window's and the boxes' titles;
            why_no_window, what a wait for the window that gave up says (ended and how, or still
            running with so many X windows of its own under which window manager, and how that one's
            process is; its and the window manager's stacks and the X server's window tree then in the
            log).
  checks    Checks (go on after a failure, report; Stop is in common), and the checks every suite makes: look,
            app_look, check_shutdown, no_shutdown, counts_down.
  runner    Context (what a scenario works with), run_suite and run_in_guard (a suite, a dict of
            scenario functions, from guard to report), arguments (every suite script's options).

A guard must be entered before any program starts, and is what makes starting it allowed:

    from harness import layout, programs, session, window
    program = programs.make("linux", "/usr/bin/waktoria", fake, work)   # or "win32", exe, fake.exe
    with program.guard, session.XSession(work + "/session", displays=program.displays) as x:
        app = window.App(program, x, "mine", shots, layout.Layout.load(layout_json))  # after guard.ready()
        ...
        program.guard.calls()                          # [Call(program, command, show, stamp, raw)]
        app.close()

LinuxGuard moves this very process into a private mount namespace, so enter it while the process has a
single thread (before any TitleWatcher), as root; it moves back out, checks that the host's shutdown is
untouched and deletes its folder when left. WineGuard keeps its prefix between runs; guard.wine(...)
runs Wine programs in it (guard.wine("msiexec", "/i", guard.windows_path(package), "/qn") installs into
it), and WineProgram takes a C:\\... path of a program installed there. The scenarios' own entry point,
scenarios.run_guarded(...), and runner.run_in_guard(...) take a prepare(guard) step for exactly that. Either guard raises Skip when it cannot guarantee that only
the fake is reachable; the caller then says why and ends with SKIP."""
