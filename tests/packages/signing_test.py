#!/usr/bin/env python3
"""An operator's signature: with a throwaway self-signed code-signing certificate the second build
(second_build.py) signs waktoria.exe before packing it and the installer after making it; osslsigncode
verifies both signatures, the zip and the installer carry the signed program, a time-stamp server that
does not answer leaves the files signed without a time stamp (one that does, openssl ts on the loopback
interface, stamps them), and the password never reaches a command line. A wrong password stops the build
and leaves no package in its folder, not even the last good build's. A certificate that has expired, is
not valid yet, or is not for code signing signs nothing and says why, with its dates, and so does one
whose chain the signature cannot be verified with. The signed installer then installs silently in a
guarded Wine prefix and the installed, signed program runs the 0 h 0 min period under the end-to-end
tests' fake shutdown.
Usage: signing_test.py PACKAGES_JSON"""

import glob
import http.server
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from packages import run, settings, sha256  # noqa: E402
from second_build import paths  # noqa: E402

SKIP = 77
PASSWORD = "throwaway signing test"


def certificate(work):
    """A self-signed code-signing certificate and key as PKCS#12, its password in a file; and the
    certificate alone, which the verification trusts."""
    os.makedirs(work, exist_ok=True)
    key, cert, p12, password = (os.path.join(work, n) for n in ("key.pem", "cert.pem", "signer.p12", "password"))
    with open(password, "w") as f:
        f.write(PASSWORD)
    run("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert, "-days", "30",
        "-subj", "/CN=Waktoria throwaway test signer", "-addext", "keyUsage=critical,digitalSignature",
        "-addext", "extendedKeyUsage=codeSigning", check=True)
    run("openssl", "pkcs12", "-export", "-inkey", key, "-in", cert, "-out", p12, "-passout", f"file:{password}",
        check=True)
    os.remove(key)
    return p12, password, cert


CA_CONFIG = """[ ca ]
default_ca = here
[ here ]
database = {work}/index.txt
new_certs_dir = {work}
serial = {work}/serial
default_md = sha256
policy = any
unique_subject = no
[ any ]
commonName = supplied
[ codeSigning ]
keyUsage = critical,digitalSignature
extendedKeyUsage = codeSigning
[ serverAuth ]
keyUsage = critical,digitalSignature
extendedKeyUsage = serverAuth
[ authority ]
basicConstraints = critical,CA:TRUE
keyUsage = critical,keyCertSign
"""


class Authority:
    """Throwaway certificates with the dates and uses a test asks for, made with openssl ca, which sets
    any dates (openssl req -x509 only counts days from now); each as PKCS#12 with the test's password."""

    def __init__(self, work, password):
        self.work, self.password = work, password
        os.makedirs(work, exist_ok=True)
        open(os.path.join(work, "index.txt"), "w").close()
        with open(os.path.join(work, "serial"), "w") as f:
            f.write("01\n")
        self.config = os.path.join(work, "ca.cnf")
        with open(self.config, "w") as f:
            f.write(CA_CONFIG.format(work=work))
        self.root = self.make("root", "20200101000000Z", "20990101000000Z", "authority")

    def make(self, name, start, end, uses, issuer=None, chain=False):
        """(PKCS#12 file, its certificate as PEM): self-signed, or issued by another one's name."""
        key, request, cert = (os.path.join(self.work, f"{name}.{e}") for e in ("key", "csr", "pem"))
        run("openssl", "req", "-new", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", request,
            "-subj", f"/CN=Waktoria throwaway {name}", check=True)
        signer = ["-selfsign", "-keyfile", key] if issuer is None else \
            ["-cert", os.path.join(self.work, f"{issuer}.pem"), "-keyfile", os.path.join(self.work, f"{issuer}.key")]
        run("openssl", "ca", "-batch", "-config", self.config, *signer, "-in", request, "-out", cert,
            "-startdate", start, "-enddate", end, "-extensions", uses, check=True)
        p12 = os.path.join(self.work, f"{name}.p12")
        extra = ["-certfile", os.path.join(self.work, f"{issuer}.pem")] if chain else []
        run("openssl", "pkcs12", "-export", "-inkey", key, "-in", cert, *extra, "-out", p12,
            "-passout", f"file:{self.password}", check=True)
        return p12, cert


TSA_CONFIG = """[ tsa ]
default_tsa = here
[ here ]
serial = {work}/serial
crypto_device = builtin
signer_cert = {work}/tsa.pem
signer_key = {work}/tsa.key
signer_digest = sha256
default_policy = 1.3.6.1.4.1.99999.1
digests = sha256, sha384, sha512
accuracy = secs:1
ordering = yes
tsa_name = yes
ess_cert_id_chain = no
ess_cert_id_alg = sha256
"""


class TimeStampServer:
    """An RFC 3161 time-stamp server on the loopback interface, answering with openssl ts and its own
    throwaway certificate (tsa.pem, which verification trusts)."""

    def __init__(self, work):
        os.makedirs(work, exist_ok=True)
        self.cert = os.path.join(work, "tsa.pem")
        run("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", os.path.join(work, "tsa.key"),
            "-out", self.cert, "-days", "30", "-subj", "/CN=Waktoria throwaway time-stamp server",
            "-addext", "keyUsage=critical,digitalSignature", "-addext", "extendedKeyUsage=critical,timeStamping",
            check=True)
        with open(os.path.join(work, "serial"), "w") as f:
            f.write("01\n")
        config = os.path.join(work, "tsa.cnf")
        with open(config, "w") as f:
            f.write(TSA_CONFIG.format(work=work))
        self.answered = 0
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_POST(self):
                query = self.rfile.read(int(self.headers["Content-Length"]))
                with tempfile.TemporaryDirectory(dir=work) as d:
                    with open(os.path.join(d, "query"), "wb") as f:
                        f.write(query)
                    done = run("openssl", "ts", "-reply", "-config", config, "-queryfile", os.path.join(d, "query"),
                               "-out", os.path.join(d, "reply"))
                    reply = open(os.path.join(d, "reply"), "rb").read() if done.returncode == 0 else b""
                self.send_response(200 if reply else 500)
                self.send_header("Content-Type", "application/timestamp-reply")
                self.send_header("Content-Length", str(len(reply)))
                self.end_headers()
                self.wfile.write(reply)
                server.answered += bool(reply)

            def log_message(self, *args):
                pass

        self.httpd = http.server.HTTPServer(("127.0.0.1", 0), Handler)
        self.url = f"http://127.0.0.1:{self.httpd.server_address[1]}/"
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def stop(self):
        self.httpd.shutdown()
        self.httpd.server_close()
        self.thread.join()


def closed_port():
    """A loopback port that nothing listens on: a time-stamp server that does not answer."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def verify(path, cert):
    return run("osslsigncode", "verify", "-CAfile", cert, "-in", path)


def sign_step(s, unsigned, signed, p12, password, **env):
    """The build's own signing step, on one file."""
    return run("cmake", f"-DINPUT={unsigned}", f"-DOUTPUT={signed}", f"-DPKCS12={p12}", f"-DPASSWORD_FILE={password}",
               "-DNAME=Waktoria", "-P", os.path.join(s["source_dir"], "packaging", "sign.cmake"),
               env=dict(os.environ, **env))


def packages_in(folder):
    """The package and sums files a build has put into a folder."""
    return sorted(n for n in os.listdir(folder) if n.startswith("waktoria") or n == "SHA256SUMS") \
        if os.path.isdir(folder) else []


def check_certificates(c, s, work, password):
    """Certificates that must not sign: each stops the signing step, naming what is wrong and its dates,
    and leaves no output; one issued by an authority signs when the PKCS#12 file has the chain."""
    ca = Authority(os.path.join(work, "authority"), password)
    cases = [
        ("expired", ca.make("expired", "20240101000000Z", "20241231000000Z", "codeSigning"),
         "has expired", ("2024-01-01 00:00:00Z", "2024-12-31 00:00:00Z")),
        ("not yet valid", ca.make("future", "20990101000000Z", "20991231000000Z", "codeSigning"),
         "is not valid yet", ("2099-01-01 00:00:00Z", "2099-12-31 00:00:00Z")),
        ("for web servers", ca.make("server", "20200101000000Z", "20990101000000Z", "serverAuth"),
         "is not for code signing (its extended key usage is TLS Web Server Authentication)",
         ("2020-01-01 00:00:00Z", "2099-01-01 00:00:00Z")),
        ("issued, without its chain", ca.make("leaf", "20200101000000Z", "20990101000000Z", "codeSigning", "root"),
         "does not verify against the certificate", ("unable to get local issuer certificate",)),
    ]
    for name, (p12, _cert), problem, said in cases:
        signed = os.path.join(work, f"refused-{name.replace(' ', '-')}.exe")
        # SOURCE_DATE_EPOCH dates the release, not the signing: a certificate valid then is not valid now.
        out = sign_step(s, s["packed_program"], signed, p12, password, SOURCE_DATE_EPOCH="1735000000")
        text = " ".join(out.stderr.split())
        c(out.returncode != 0 and problem in text and all(d in text for d in said) and not os.path.exists(signed),
          f"a certificate {name} stops the signing, saying it {problem.split(' (')[0]} and {', '.join(said)}",
          out.stderr[-1500:])
    p12, _cert = ca.make("chained", "20200101000000Z", "20990101000000Z", "codeSigning", "root", chain=True)
    signed = os.path.join(work, "chained.exe")
    out = sign_step(s, s["packed_program"], signed, p12, password)
    c(out.returncode == 0 and verify(signed, ca.root[1]).returncode == 0,
      "one issued by an authority signs and verifies when the PKCS#12 file holds its chain", out.stderr[-1500:])


def signing_test():
    s = settings(sys.argv[1])
    for tool in ("osslsigncode", "openssl"):
        if not shutil.which(tool):
            print(f"SKIP: {tool} is not installed (tools/install-deps package)", flush=True)
            return SKIP
    sys.path.insert(0, os.path.join(s["source_dir"], "tests", "e2e"))
    from harness.checks import Checks
    from harness.common import SKIP as E2E_SKIP

    _top, source, binary, unsigned_packages = paths(s)
    if not os.path.isdir(binary):
        print("ERROR: the second build is missing (second_build.py build runs first)", flush=True)
        return 1
    checks = Checks()
    c = checks.check
    work = os.path.join(s["work"], "signing")
    shutil.rmtree(work, ignore_errors=True)
    p12, password, cert = certificate(work)
    signed_dir = os.path.join(work, "packages")
    url = f"http://127.0.0.1:{closed_port()}/"

    # The second build again, with the certificate: only the signing and what follows it are redone. Its
    # password file holds a wrong one first, in a folder that holds an earlier build's packages.
    build_password = os.path.join(work, "build-password")
    with open(build_password, "w") as f:
        f.write("not the password")
    shutil.copytree(unsigned_packages, signed_dir)
    configure = run("cmake", binary, f"-DWAKTORIA_SIGN_PKCS12={p12}", f"-DWAKTORIA_SIGN_PASSWORD_FILE={build_password}",
                    f"-DWAKTORIA_SIGN_TIMESTAMP_URL={url}", f"-DWAKTORIA_PACKAGE_DIR={signed_dir}", cwd=source)
    if not c(configure.returncode == 0, "the build is configured with a certificate",
             configure.stdout[-3000:] + configure.stderr[-3000:]):
        return checks.report()

    def build_refused(when):
        """A build with the wrong password: it stops, saying so, and leaves no package behind."""
        with open(build_password, "w") as f:
            f.write("not the password")
        out = run("cmake", "--build", binary, "--target", "packages", cwd=source)
        said = " ".join(out.stdout.split())  # CMake wraps its messages' lines
        c(out.returncode != 0 and "is the password right?" in said and packages_in(signed_dir) == [],
          f"{when}, a wrong password stops the build and leaves no package in its folder",
          out.stdout[-2000:] + str(packages_in(signed_dir)))

    build_refused("after an unsigned build")
    check_certificates(c, s, work, password)
    # The right password, and the build's commands watched for it while it runs.
    with open(build_password, "w") as f:
        f.write(PASSWORD)
    built = subprocess.Popen(["cmake", "--build", binary, "--target", "packages", "-v"], cwd=source,
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    seen = set()
    while built.poll() is None:
        for pid in os.listdir("/proc"):
            try:
                with open(f"/proc/{pid}/cmdline", "rb") as f:
                    seen.add(f.read().replace(b"\0", b" ").decode(errors="replace"))
            except OSError:
                pass
        time.sleep(0.02)
    log = built.stdout.read()
    if not c(built.returncode == 0, "it builds the packages, signing the Windows files", log[-4000:]):
        return checks.report()
    c(not any(PASSWORD in line for line in seen), "the password is on no command line while it builds",
      [line for line in seen if PASSWORD in line][:3])
    c(" ".join(log.split()).count("signed without a time stamp") == 2,
      "the time-stamp server does not answer: both files are signed without a time stamp, with a warning",
      log[-3000:])

    exe = os.path.join(binary, "signed", "waktoria.exe")
    msi = os.path.join(signed_dir, os.path.basename(s["msi"]))
    zip_path = os.path.join(signed_dir, os.path.basename(s["zip"]))
    for path in (exe, msi):
        out = verify(path, cert)
        c(out.returncode == 0 and "Succeeded" in out.stdout, f"osslsigncode verifies {os.path.basename(path)}'s "
          "signature against the certificate", out.stdout[-2000:] + out.stderr[-1000:])
    c(verify(s["packed_program"], cert).returncode != 0, "the unsigned build's program has no signature")
    with zipfile.ZipFile(zip_path) as z:
        c(z.read("waktoria.exe") == open(exe, "rb").read(), "the zip carries the signed program")
    extracted = os.path.join(work, "extracted")
    run("msiextract", "-C", extracted, msi, check=True)
    packed = glob.glob(os.path.join(extracted, "**", "waktoria.exe"), recursive=True)
    c(len(packed) == 1 and sha256(packed[0]) == sha256(exe), "the installer carries the signed program", packed)
    with open(os.path.join(signed_dir, "SHA256SUMS")) as f:
        sums = dict(reversed(line.split("  ", 1)) for line in f.read().splitlines())
    c(sums.get(os.path.basename(msi)) == sha256(msi), "SHA256SUMS has the signed installer's sum", sums)

    # The password from the environment instead of a file, through the build's own signing step.
    env_signed = os.path.join(work, "env-signed.exe")
    out = run("cmake", f"-DINPUT={s['packed_program']}", f"-DOUTPUT={env_signed}", f"-DPKCS12={p12}",
              "-DNAME=Waktoria", "-P", os.path.join(s["source_dir"], "packaging", "sign.cmake"),
              env=dict(os.environ, WAKTORIA_SIGN_PASSWORD=PASSWORD))
    c(out.returncode == 0 and verify(env_signed, cert).returncode == 0,
      "with the password in WAKTORIA_SIGN_PASSWORD it signs too", out.stdout[-1000:] + out.stderr[-1000:])
    left = glob.glob(glob.escape(s["packed_program"]) + ".pass-*") + glob.glob(glob.escape(env_signed) + "*.pass-*")
    c(left == [], "and leaves no copy of the password behind", left)

    # With a time-stamp server that answers, each file gets its time stamp, through the build's own step.
    tsa = TimeStampServer(os.path.join(work, "tsa"))
    try:
        unsigned_msi = os.path.join(binary, "unsigned", os.path.basename(s["msi"]))
        for name, unsigned in (("waktoria.exe", s["packed_program"]), (os.path.basename(msi), unsigned_msi)):
            stamped = os.path.join(work, "stamped-" + name)
            out = run("cmake", f"-DINPUT={unsigned}", f"-DOUTPUT={stamped}", f"-DPKCS12={p12}",
                      f"-DPASSWORD_FILE={password}", f"-DTIMESTAMP_URL={tsa.url}", "-DNAME=Waktoria", "-P",
                      os.path.join(s["source_dir"], "packaging", "sign.cmake"))
            checked = run("osslsigncode", "verify", "-CAfile", cert, "-TSA-CAfile", tsa.cert, "-in", stamped)
            c(out.returncode == 0 and "without a time stamp" not in out.stderr and checked.returncode == 0
              and "Timestamp Server Signature verification: ok" in checked.stdout,
              f"with a time-stamp server that answers, {name} is signed and time-stamped, both verified",
              out.stderr[-1500:] + checked.stdout[-1500:] + checked.stderr[-500:])
        c(tsa.answered == 2, "the server answered once for each file", tsa.answered)
    finally:
        tsa.stop()

    # The signed installer on a seat, and the signed program it installs running a period there.
    import scenarios
    installed = "C:\\Program Files\\Waktoria\\waktoria.exe"
    wine = os.path.join(work, "wine")

    def install_signed(guard):
        env = guard.env({k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")})
        env["WINEDLLOVERRIDES"] += ";winemenubuilder.exe=d"
        done = run("wine", "msiexec", "/i", guard.windows_path(msi), "/qn", env=env)
        run("wineserver", "-w", env=env)
        c(done.returncode == 0, "the signed installer installs silently", done.stdout[-1000:] + done.stderr[-1000:])
        c(os.path.exists(guard.unix_path(installed)) and sha256(guard.unix_path(installed)) == sha256(exe),
          f"{installed} is the signed program")

    scenario = scenarios.run_guarded("win32", installed, s["win32_fake"], wine, s["layout"],
                                     names=["zero_period_shuts_down"], prepare=install_signed)
    c(scenario in (0, E2E_SKIP), "the installed, signed program ends a 0 h 0 min period with one shutdown call",
      scenario)
    build_refused("after a signed build")
    return checks.report(skipped=scenario == E2E_SKIP)


if __name__ == "__main__":
    sys.exit(signing_test())
