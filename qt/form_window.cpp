// Form1 on Qt Widgets: one widget per table row, synced from the Form1 after each handler; the
// window is translucent where it paints the key colour, and its shape is rebuilt from a render of
// what changed, at most once per event-loop turn.
#include "qt/form_window.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QIcon>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QRadioButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QStringList>
#include <QToolButton>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <string>
#include <utility>

#include "qt/accessibility.h"
#include "qt/appearance.h"
#include "qt/artwork.h"
#include "qt/client_area.h"
#include "qt/command_button.h"
#include "qt/drop_down_list.h"
#include "qt/frame_box.h"
#include "qt/option_button.h"
#include "qt/shape.h"
#include "qt/text.h"
#include "qt/text_label.h"
#include "qt/title_bar.h"
#include "qt/x11.h"

namespace qt {
namespace {

using form1::ControlId;
using form1::ControlKind;
using form1::ControlSpec;
using form1::Event;

// The table names the artwork files the Windows program takes (a GIF, icons); this program has the
// same pixels compiled in from PNG files of the same name, the icon's as one file a size.
QImage Artwork(std::string_view file, std::string_view suffix = ".png") {
  return CompiledArtwork(std::string(file.substr(0, file.rfind('.'))) + std::string(suffix));
}

QIcon WindowIcon(std::string_view file) {
  QIcon icon;
  for (int size : {WAKTORIA_ICON_SIZE_LIST}) {
    icon.addPixmap(QPixmap::fromImage(Artwork(file, "-" + std::to_string(size) + ".png")));
  }
  return icon;
}

constexpr Qt::WindowFlags kWindowFlags = Qt::Window | Qt::CustomizeWindowHint |
                                         Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                         Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;

}  // namespace

FormWindow::FormWindow(EndHooks hooks)
    : QWidget(nullptr, kWindowFlags),
      ending_(std::move(hooks), *this),
      watch_(
          [this](bool composited) {
            // Out of the dispatch that brought the change (an X event, or KWin's answer over
            // D-Bus): the change reshapes and moves the window. A burst of changes is followed
            // once, to the last.
            wantComposited_ = composited;
            if (followQueued_) return;
            followQueued_ = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                  followQueued_ = false;
                  FollowCompositor(wantComposited_);
                },
                Qt::QueuedConnection);
          },
          [this] { ConfirmToolkitPlace(); }) {
  settle_.setSingleShot(true);
  settle_.callOnTimeout(this, [this] { Settle(); });
  minimiseCheck_.setSingleShot(true);
  minimiseCheck_.callOnTimeout(this, [this] {
    // A window manager that ignores the request (or none at all) leaves the window as it was:
    // the form is told so, and asks again next time.
    if (!isMinimized()) host_.WindowStateChanged(platform::WindowState::Normal);
  });
  timer_.setSingleShot(true);
  timer_.setTimerType(Qt::PreciseTimer);
  timer_.callOnTimeout([this] { host_.TimerFired(); });
  dpi_ = LayoutDpi(screen()->logicalDotsPerInchY(), devicePixelRatio());
  Build();
}

QWidget* FormWindow::clientArea() const {
  return client_;
}

FormWindow::~FormWindow() = default;

void FormWindow::Build() {
  const form1::FormSpec& spec = form1::kForm1Spec;
  setObjectName(FromUtf8(spec.name));
  const QSize client = ToQRect(spec.client, dpi_).size();
  FixSize(client);
  setFont(TableFont(spec.font, dpi_));
  setWindowIcon(WindowIcon(spec.icon));
  // A compositing desktop, and every Wayland one, shows the window's alpha (and a Wayland one
  // ignores an X shape): there the key colour's pixels are left transparent, and no mask cuts
  // them out. An X window has its alpha from the start even without a compositing manager (the
  // mask cuts those pixels away then), so that one that comes later shows it at once.
  setAttribute(Qt::WA_TranslucentBackground);
  if (OnX11()) {
    titleBar_ = new TitleBar(*this, [this] { Minimise(); });
    titleBar_->hide();
  }
  setMouseTracking(true);
  client_ = new ClientArea(*this);
  client_->setGeometry(QRect(QPoint(0, 0), client));
  // The shape takes the picture's part from the layer the client area paints, not a render of it.
  shape_.SetLayer(*client_, [this]() -> const WindowShape::Layer& { return Layer(); });

  // The controls below the client area, which no one sees, come after the first frame.
  for (const ControlSpec& c : form1::kControls) {
    if (c.kind != ControlKind::Timer && !form1::BelowTheClientArea(c)) MakeControl(c);
  }
  if (QWidget* first = OrderTabs()) first->setFocus();
}

void FormWindow::MakeControl(const ControlSpec& c) {
  QWidget* parent = c.container == ControlId::Window ? client_ : widget(c.container);
  QWidget* w = MakeWidget(c, parent);
  widgets_[form1::Index(c.id)] = w;
  w->setObjectName(FromUtf8(c.name));
  // A move over a control is that control's event, never the surface's beneath it.
  w->setAttribute(Qt::WA_NoMousePropagation);
  w->setFont(TableFont(c.font, dpi_));
  w->setGeometry(ToQRect(c.rect, dpi_));
  // Made showing the form as it is but with its list empty, as the host takes it to be from now
  // on: the host's next sync fills the list.
  host::ControlChange bare = host::ControlChange::All();
  bare.itemsCleared = bare.itemsAdded = bare.listIndex = false;
  ApplyControl(c.id, form()[c.id], bare);
  host_.Adopt(c.id);
}

void FormWindow::MakeUnseenControls() {
  if (unseenMade_) return;
  unseenMade_ = true;
  for (const ControlSpec& c : form1::kControls) {
    if (c.kind != ControlKind::Timer && form1::BelowTheClientArea(c)) MakeControl(c);
    // A hidden label takes its size now, ready to be shown.
    if (c.kind == ControlKind::Label && !host_.form()[c.id].visible) {
      widget(c.id)->resize(widget(c.id)->sizeHint());
    }
  }
  OrderTabs();
  host_.Sync();
}

QWidget* FormWindow::OrderTabs() {
  QWidget* previous = nullptr;
  QWidget* first = nullptr;
  // The table's rows are in tab-index order.
  for (const ControlSpec& c : form1::kControls) {
    QWidget* w = widget(c.id);
    if (!form1::IsTabStop(c) || !w || !(w->focusPolicy() & Qt::TabFocus)) continue;
    if (previous) {
      setTabOrder(previous, w);
    } else {
      first = w;
    }
    previous = w;
  }
  return first;
}

QWidget* FormWindow::MakeWidget(const ControlSpec& spec, QWidget* parent) {
  const ControlId id = spec.id;
  switch (spec.kind) {
    case ControlKind::Label:
      return new TextLabel(parent);
    case ControlKind::DropDownList: {
      auto* list = new DropDownList(parent);
      list->setEditable(false);
      list->setMaxVisibleItems(form1::kDropDownRows);
      connect(list, &QComboBox::activated, this, [this, id](int index) { OnPick(id, index); });
      return list;
    }
    case ControlKind::OptionButton: {
      auto* option = new OptionButton(parent, [this, id] { Raise(id, Event::MouseMove); });
      option->setAutoFillBackground(true);
      connect(option, &QRadioButton::toggled, this,
              [this, id](bool on) { OnOptionToggled(id, on); });
      return option;
    }
    case ControlKind::CommandButton: {
      auto* button = new CommandButton(parent);
      if (!spec.picture.empty()) {
        // Scaled here as the window's picture is: an icon is never drawn larger than its file.
        const qreal ratio = devicePixelRatio();
        QImage art = PictureAt(Artwork(spec.picture), dpi_ * ratio);
        art.setDevicePixelRatio(ratio);
        button->setIcon(QIcon(QPixmap::fromImage(art)));
        const int side = form1::DesignPixels(form1::kButtonPictureSide, dpi_);
        button->setIconSize(QSize(side, side));
      }
      connect(button, &QToolButton::clicked, this, [this, id] { Raise(id, Event::Click); });
      return button;
    }
    case ControlKind::Frame: {
      auto* frame = new FrameBox(parent, form1::DesignPixels(form1::kFrameCaptionInset, dpi_));
      frame->setAutoFillBackground(true);
      return frame;
    }
    case ControlKind::Timer:
      break;
  }
  return nullptr;
}

void FormWindow::ApplyCaption(const ControlSpec& spec, const std::string& caption) {
  QWidget* w = widget(spec.id);
  switch (spec.kind) {
    case ControlKind::Label: {
      auto* label = static_cast<TextLabel*>(w);
      label->SetCaption(DisplayText(caption));
      // Sized to its text, where the table puts it; a hidden one once the first frame is out:
      // its font would hold the frame up.
      if (host_.form()[spec.id].visible || unseenMade_) label->resize(label->sizeHint());
      break;
    }
    case ControlKind::Frame:
      static_cast<FrameBox*>(w)->SetCaption(FromUtf8(caption));
      break;
    case ControlKind::OptionButton:
    case ControlKind::CommandButton:
      static_cast<QAbstractButton*>(w)->setText(FromUtf8(caption));
      break;
    case ControlKind::DropDownList:
    case ControlKind::Timer:
      break;
  }
}

void FormWindow::ApplyColours(const ControlSpec& spec, const platform::Control& c) {
  QWidget* w = widget(spec.id);
  const QPalette system = QGuiApplication::palette();
  const platform::ColourPair shown = ReadableOn(system, c.foreColour, c.backColour);
  const QColor fore = ToQColor(shown.fore, system);
  const QColor back = ToQColor(shown.back, system);
  QPalette p = w->palette();
  // Texts keep the style's greyed colour when disabled, as the original platform draws them.
  auto text = [&p](QPalette::ColorRole role, const QColor& colour) {
    p.setColor(QPalette::Active, role, colour);
    p.setColor(QPalette::Inactive, role, colour);
  };
  auto fill = [&p](QPalette::ColorRole role, const QColor& colour) { p.setColor(role, colour); };
  switch (spec.kind) {
    case ControlKind::Label:
      text(QPalette::WindowText, fore);
      break;  // no background: transparent
    case ControlKind::DropDownList:
      text(QPalette::Text, fore);
      text(QPalette::ButtonText, fore);
      fill(QPalette::Base, back);
      fill(QPalette::Button, back);
      break;
    case ControlKind::OptionButton:
    case ControlKind::Frame:
      text(QPalette::WindowText, fore);
      fill(QPalette::Window, back);
      break;
    case ControlKind::CommandButton:
      text(QPalette::ButtonText, fore);
      fill(QPalette::Button, back);
      break;
    case ControlKind::Timer:
      return;
  }
  w->setPalette(p);
}

void FormWindow::Load() {
  Raise(ControlId::Window, Event::Load);
}

void FormWindow::ShowAtStoredPlace() {
  // The watch first, the window's first look after: a compositing manager that comes between the
  // two is reported.
  composited_ = wantComposited_ = watch_.Start();
  if (OnX11()) watch_.Follow(winId());
  ApplyFrame();
  const int bar = client_->y();  // the height of a title bar of the window's own, if it has one
  const QRect available = screen()->availableGeometry();
  form1::PixelRect wanted = form1::ToPixels(form1::kForm1Spec.client, dpi_);
  // The client area at its stored place; a title bar of the window's own goes above it.
  wanted.top -= bar;
  wanted.height += bar;
  const form1::PixelRect place =
      host::Place(wanted, {available.x(), available.y(), available.width(), available.height()});
  setGeometry(place.left, place.top, place.width, place.height);
  // Shaped from the first frame on. An X window is mapped unseen, and shaped while its window
  // manager takes it in: the event loop, and with it the first paint, comes after either way.
  const bool mappedUnseen = shape_.HideUntilShaped();
  if (!mappedUnseen) RebuildShape();
  if (titleBar_ && !testAttribute(Qt::WA_ShowWithoutActivating)) titleBar_->ExpectActivation();
  show();
  setAttribute(Qt::WA_KeyboardFocusChange);  // its focus shows from the first frame on
  if (mappedUnseen) RebuildShape();
  // Once the window manager has framed it: whether the frame is cut to the window's shape.
  if (OnX11()) settle_.start(500);
}

void FormWindow::FollowCompositor(bool composited) {
  if (composited == composited_ && OwnBar(composited) == ownBar_) return;
  // The place to keep is the one before the first change of a burst: a window manager may not yet
  // have put the window where the last change asked.
  if (!settle_.isActive() || !anchor_) anchor_ = ClientOnScreen();
  decorationRemapped_ = false;
  composited_ = composited;
  ApplyFrame();
  if (anchor_) {
    corrections_ = 0;
    settle_.start(300);
  }
}

void FormWindow::FixSize(QSize size) {
  setFixedSize(size);
  // Qt scaling for a high DPI gives the X window a resize increment of a scaled pixel (2 at 1.75)
  // from an unset base size scaled below zero, and a window manager that keeps to increments
  // (IceWM) cuts the window to the nearest step: with the size itself as the base, it is one.
  setBaseSize(size);
}

bool FormWindow::OwnBar(bool composited) const {
  // Without a compositor, or where nothing frames the window (a window manager that draws no
  // title bars, or none at all).
  return titleBar_ && (!composited || !watch_.framed());
}

std::optional<QPoint> FormWindow::ClientOnScreen() const {
  if (!OnX11() || !isVisible()) return std::nullopt;
  const std::optional<QPoint> origin = OriginOnScreen(winId());
  if (!origin) return std::nullopt;
  return *origin + (QPointF(client_->pos()) * devicePixelRatio()).toPoint();
}

void FormWindow::Settle() {
  const std::optional<QPoint> now = ClientOnScreen();
  if (!anchor_ || !now) {
    CheckFrameShape();
    return;
  }
  const QPoint off = *anchor_ - *now;
  // A few tries: a window manager that places the window itself (a tiling one) keeps its place.
  if (off.isNull() || corrections_ >= 3) {
    if (CheckFrameShape()) return;
    anchor_.reset();
    return;
  }
  ++corrections_;
  requested_ += off;
  RequestOrigin(winId(), requested_);
  settle_.start(300);
}

void FormWindow::ConfirmToolkitPlace() {
  // The toolkit keeps its own figure for the window's place, from the X server's notices, and one
  // read while a reparenting window manager is still moving the new frame from the screen's corner
  // (openbox, at times) stays until the next move: the list's pop-up, the boxes and the window
  // manager's move (which would throw the window off the screen) all start from the wrong place.
  QWindow* handle = windowHandle();
  if (!handle || !isVisible()) return;
  // In device pixels, as the toolkit scales its figures.
  const QRect known = handle->geometry();
  const qreal ratio = devicePixelRatio();
  ConfirmPlace(winId(), QRect((QPointF(known.topLeft()) * ratio).toPoint(),
                              (QSizeF(known.size()) * ratio).toSize()));
}

bool FormWindow::CheckDecoration() {
  if (!isVisible() || decorationRemapped_) return false;
  const std::optional<int> below = DepthInFrame(winId());
  // A frame's border is a few pixels; a title bar more.
  constexpr int kTitleBar = 10;
  if (!below || (*below >= kTitleBar) != ownBar_) return false;
  // Some window managers (ctwm, pekwm, Window Maker) read the hints about the frame only as a
  // window is mapped: mapped again, once for each change. One that keeps its title bar whatever
  // the hints say (twm) keeps it then too.
  decorationRemapped_ = true;
  corrections_ = 0;
  // Where it is now, to be put back: a window manager may place a window it maps anew.
  if (!anchor_) anchor_ = ClientOnScreen();
  hide();
  show();
  settle_.start(300);
  return true;
}

bool FormWindow::CheckFrameShape() {
  if (CheckDecoration()) return true;
  if (composited_ || !isVisible() || FrameTakesShape(winId())) return false;
  // Some window managers cut their frame only to the shape a window has as it is mapped (fluxbox,
  // blackbox), others never (herbstluftwm): the window cuts the frame it was put in itself. Mapped
  // again, it would be placed anew by some.
  shape_.CutFrame(true);
  return false;
}

void FormWindow::Minimise() {
  if (!OnX11() || !isVisible()) {
    showMinimized();
    return;
  }
  // The request as the toolkit makes it, without taking the window for minimised before the
  // window manager says so (its WM_STATE), which the toolkit then follows.
  RequestIconic(winId());
  minimiseCheck_.start(1000);
}

void FormWindow::ApplyFrame() {
  // Without a compositing manager the window is cut to its shape, and several window managers
  // (KWin, IceWM, xfwm4) then give it no frame at all, while i3 cuts its title strip away with the
  // shape: on every such desktop the window asks for no frame and draws its own title bar.
  const bool ownBar = OwnBar(composited_);
  ownBar_ = ownBar;
  // A top-level widget's geometry is its X window's place, without any frame around it.
  const QPoint clientOnScreen = geometry().topLeft() + client_->pos();
  const int bar = ownBar ? titleBar_->BarHeight() : 0;
  if (titleBar_) {
    titleBar_->setGeometry(0, 0, client_->width(), bar);
    titleBar_->setVisible(ownBar);
  }
  client_->move(0, bar);
  const Qt::WindowFlags flags = ownBar ? kWindowFlags | Qt::FramelessWindowHint : kWindowFlags;
  if (windowFlags() != flags) {
    // Told to the window system as it stands: QWidget::setWindowFlags would hide the window.
    overrideWindowFlags(flags);
    if (QWindow* handle = windowHandle()) handle->setFlags(flags);
  }
  const QSize size(client_->width(), client_->height() + bar);
  FixSize(size);
  if (isVisible()) {
    // The client area stays where it is on the screen; the title bar comes and goes above it.
    const qreal ratio = devicePixelRatio();
    const QPoint client = anchor_ ? (QPointF(*anchor_) / ratio).toPoint() : clientOnScreen;
    const QRect place(client - QPoint(0, bar), size);
    requested_ = (QPointF(place.topLeft()) * ratio).toPoint();
    setGeometry(place);
  }
  shape_.SetMasks(WindowSystemTakesMasks(composited_));
  MarkDrawn(rect());
}

platform::TickSchedule::Micros FormWindow::Now() {
  // CLOCK_MONOTONIC: it does not count while the machine is suspended, so sleep is not charged.
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void FormWindow::ArmTimer(int delayMs) {
  timer_.start(delayMs);
}

void FormWindow::StopTimer() {
  timer_.stop();
}

void FormWindow::Flush() {
  repaint();
  QGuiApplication::sync();
}

QWidget* FormWindow::BoxOwner() {
  // A minimised window's boxes would be hidden with it; such a box stands on its own.
  return isVisible() && !isMinimized() ? this : nullptr;
}

bool FormWindow::ApplyControl(ControlId id, const platform::Control& c,
                              const host::ControlChange& change) {
  const ControlSpec& spec = form1::Spec(id);
  QWidget* w = widget(id);
  if (!w) return false;  // not made yet: offered again once it is
  const QRect before = AreaOf(w);
  if (change.caption) ApplyCaption(spec, c.caption);
  if (change.enabled && w->isEnabled() != c.enabled) {
    // The style keeps every look it has drawn a control in: those of the state the controls
    // leave go first, so that the new state's take their memory rather than more of it.
    QPixmapCache::clear();
    w->setEnabled(c.enabled);
  }
  if (change.visible) {
    if (c.visible && spec.kind == ControlKind::Label) w->resize(w->sizeHint());
    w->setVisible(c.visible);
  }
  if (change.colours) ApplyColours(spec, c);
  if (spec.kind == ControlKind::DropDownList) {
    auto* list = static_cast<QComboBox*>(w);
    if (change.itemsCleared) list->clear();
    if (change.itemsAdded) {
      QStringList added;
      for (std::size_t i = change.firstNewItem; i < c.items.size(); ++i) {
        added.append(QString::fromStdString(c.items[i]));
      }
      list->addItems(added);
    }
    // Items added to an empty QComboBox pick its first: the form's pick is put back then too.
    if (change.listIndex || change.itemsAdded) list->setCurrentIndex(c.listIndex);
  }
  if (spec.kind == ControlKind::OptionButton && change.value) {
    auto* option = static_cast<QRadioButton*>(w);
    // Quietly: the form's own value is no selection by the user. An exclusive group refuses to
    // clear its checked button.
    const QSignalBlocker quiet(option);
    option->setAutoExclusive(false);
    option->setChecked(c.value);
    option->setAutoExclusive(true);
  }
  if (MayChangeShape(spec, c)) {
    MarkDrawn(before);
    MarkDrawn(AreaOf(w));
  }
  return true;
}

void FormWindow::ApplyWindow(const platform::Window& now, const host::WindowChange& change) {
  if (change.caption) {
    QString title = FromUtf8(now.caption);
    // "[*]" is Qt's placeholder for a modified mark; doubled, it shows as it stands.
    title.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
    setWindowTitle(title);
    TellCaptionChanged(*this);
    if (titleBar_ && titleBar_->isVisible()) titleBar_->UpdateCaption();
  }
  if (change.backColour) {
    back_ = ToQColor(now.backColour, QGuiApplication::palette());
    layer_ = {};
    update();
    MarkDrawn(rect());
  }
  if (change.windowState) {
    switch (now.windowState) {
      case platform::WindowState::Minimized:
        Minimise();
        break;
      case platform::WindowState::Maximized:
        showMaximized();
        break;
      case platform::WindowState::Normal:
        showNormal();
        break;
    }
  }
}

void FormWindow::OnPick(ControlId list, int index) {
  host_.Pick(list, index);
  MarkDrawn(AreaOf(widget(list)));
}

void FormWindow::OnOptionToggled(ControlId option, bool checked) {
  if (!checked) return;  // the button that became checked speaks for the whole group
  host_.Select(option);
  MarkDrawn(AreaOf(widget(option)));
}

void FormWindow::MakeColourSeeThrough(platform::Colour key) {
  shape_.MakeColourSeeThrough(ToQColor(key, QGuiApplication::palette()).rgb());
  layer_ = {};
  update();
}

bool FormWindow::MayChangeShape(const ControlSpec& spec, const platform::Control& c) const {
  // A transparent label inside an opaque container draws only its text colour over the
  // container's: unless those two can blend into the key, its changes (each tick's status, for one)
  // leave the shape as it is, and need no second render for it.
  if (spec.kind != ControlKind::Label || spec.container == ControlId::Window) return true;
  const QPalette system = QGuiApplication::palette();
  const QColor fore = ToQColor(c.foreColour, system);
  const QColor back = ToQColor(host_.form()[spec.container].backColour, system);
  return shape_.CouldCutHole(fore.rgb(), back.rgb());
}

QRect FormWindow::AreaOf(const QWidget* w) const {
  return {w->mapTo(this, QPoint(0, 0)), w->size()};
}

const WindowShape::Layer& FormWindow::Layer() {
  // Made in device pixels, the picture scaled by the factor the controls are laid out at times the
  // device pixel ratio, so it frames them whatever share of the scale Qt takes on itself.
  const qreal ratio = devicePixelRatio();
  const QSize pixels = client_->size() * ratio;
  if (layer_.image.size() != pixels) {
    // The layer is the one copy of the picture the window keeps, a byte a pixel as the picture
    // is (it has a GIF's colours): the back and the key change only its colour table.
    QImage layer = SeeThroughLayer(
        pixels, back_, PictureAt(Artwork(form1::kForm1Spec.picture), dpi_ * ratio), shape_.key());
    layer_.shown = shape_.key() ? VisiblePixels(layer, *shape_.key()) : QRegion(layer.rect());
    layer.setDevicePixelRatio(ratio);
    layer_.image = layer;
  }
  return layer_;
}

void FormWindow::PaintClient(QWidget& client, const QRegion& area) {
  const qreal ratio = devicePixelRatio();
  Layer();
  QPainter p(&client);
  // Its transparent pixels too replace what the window held there.
  p.setCompositionMode(QPainter::CompositionMode_Source);
  // Only what is repainted (a tick's clock, say), in bands of a few rows: Qt's raster engine hands
  // a copy of more rows than that to threads of its own, to be woken at every paint.
  constexpr int kBand = 64;
  for (const QRect& r : area) {
    for (int top = r.top(); top <= r.bottom(); top += kBand) {
      const QRect band(r.left(), top, r.width(), std::min(kBand, r.bottom() + 1 - top));
      p.drawImage(band, layer_.image,
                  QRectF(QPointF(band.topLeft()) * ratio, QSizeF(band.size()) * ratio));
    }
  }
  if (isVisible() && !unseenMade_ && !unseenQueued_) {
    // Once this frame is on the screen (painted and flushed), what could not be seen in it.
    unseenQueued_ = true;
    QMetaObject::invokeMethod(
        this, [this] { MakeUnseenControls(); }, Qt::QueuedConnection);
  }
}

void FormWindow::closeEvent(QCloseEvent* event) {
  if (host_.Close()) {
    event->accept();
  } else {
    event->ignore();
  }
}

void FormWindow::resizeEvent(QResizeEvent* event) {
  // A tiling window manager gives the window a size of its own: the form stays at its design size,
  // and the shape, taken anew, leaves the rest of the window unshown.
  MarkDrawn(rect());
  QWidget::resizeEvent(event);
}

void FormWindow::changeEvent(QEvent* event) {
  if (event->type() == QEvent::WindowStateChange) {
    // The user may minimise or restore the window: the Form1 reads the state the window is in.
    const platform::WindowState now = isMinimized()   ? platform::WindowState::Minimized
                                      : isMaximized() ? platform::WindowState::Maximized
                                                      : platform::WindowState::Normal;
    host_.WindowStateChanged(now);
    if (titleBar_) titleBar_->update();  // its minimise button restores now, or minimises
  } else if (event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange) {
    MarkDrawn(rect());
  }
  QWidget::changeEvent(event);
}

void FormWindow::mouseMoveEvent(QMouseEvent* event) {
  // Only moves over the surface itself come here: the controls and the title bar keep theirs
  // (WA_NoMousePropagation).
  Raise(ControlId::Window, Event::MouseMove);
  QWidget::mouseMoveEvent(event);
}

std::optional<ControlId> FormWindow::FocusedControl() const {
  // The window's focus widget, even while the window is not active.
  const QWidget* focus = focusWidget();
  for (const ControlSpec& c : form1::kControls) {
    if (focus && widget(c.id) == focus) return c.id;
  }
  return std::nullopt;
}

void FormWindow::FocusControl(ControlId id) {
  if (QWidget* w = widget(id)) w->setFocus(Qt::TabFocusReason);
}

}  // namespace qt
