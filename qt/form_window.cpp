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
#include <QPainter>
#include <QPixmap>
#include <QRadioButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QStringList>
#include <QToolButton>
#include <algorithm>
#include <exception>
#include <functional>
#include <utility>

#include "qt/appearance.h"
#include "qt/controls.h"
#include "qt/shape.h"
#include "qt/text.h"

// The artwork is compiled into this static library, whose resources must be named to be linked in.
static void InitArtwork() {
  Q_INIT_RESOURCE(waktoria);
}

namespace platform::qt {
namespace {

using form1::ControlId;
using form1::ControlKind;
using form1::ControlSpec;
using form1::Event;

// The table names the artwork files the Windows program takes (a GIF, icons); this program has the
// same pixels compiled in as PNG files of the same name, the icon's as one file a size.
QString Artwork(std::string_view file, std::string_view suffix = ".png") {
  return QStringLiteral(":/art/") + FromUtf8(file.substr(0, file.rfind('.'))) + FromUtf8(suffix);
}

QIcon WindowIcon(std::string_view file) {
  QIcon icon;
  for (std::string_view size : {"-16.png", "-32.png", "-48.png"}) icon.addFile(Artwork(file, size));
  return icon;
}

constexpr Qt::WindowFlags kFrame = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                                   Qt::WindowCloseButtonHint;

}  // namespace

std::string ErrorMessage(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const RuntimeError& err) {
    return RuntimeErrorMessage(err);
  } catch (const std::exception& err) {
    return err.what();
  } catch (...) {
    return "Unexpected error";
  }
}

QRect PlaceClientArea(const QRect& stored, const QRect& available) {
  if (available.contains(stored)) return stored;
  QRect centred(QPoint(0, 0), stored.size());
  centred.moveCenter(available.center());
  return centred;
}

FormWindow::FormWindow(Hooks hooks)
    : QWidget(nullptr, kFrame), services_(std::move(hooks), *this), timer_([this] { Tick(); }) {
  InitArtwork();
  dpi_ = qRound(screen()->logicalDotsPerInchY());
  Build();
}

FormWindow::~FormWindow() = default;

void FormWindow::Build() {
  const form1::FormSpec& spec = form1::kForm1Spec;
  setObjectName(FromUtf8(spec.name));
  setFixedSize(ToQRect(spec.client, dpi_).size());
  setFont(TableFont(spec.font, dpi_));
  setWindowIcon(WindowIcon(spec.icon));
  // A compositing desktop, and every Wayland one, shows the window's alpha (and a Wayland one
  // ignores an X shape): there the key colour's pixels are left transparent, and no mask cuts
  // them out. Elsewhere the paint covers every pixel, so Qt need not clear anything first.
  setAttribute(alpha_ ? Qt::WA_TranslucentBackground : Qt::WA_OpaquePaintEvent);
  setMouseTracking(true);
  picture_ = QImage(Artwork(spec.picture)).convertToFormat(QImage::Format_ARGB32_Premultiplied);

  for (const ControlSpec& c : form1::kControls) {
    if (c.kind == ControlKind::Timer) continue;
    QWidget* parent = c.container == ControlId::Window ? this : widget(c.container);
    QWidget* w = MakeWidget(c, parent);
    widgets_[form1::Index(c.id)] = w;
    w->setObjectName(FromUtf8(c.name));
    // A move over a control is that control's event, never the surface's beneath it.
    w->setAttribute(Qt::WA_NoMousePropagation);
    w->setFont(TableFont(c.font, dpi_));
    w->setGeometry(ToQRect(c.rect, dpi_));
    const platform::Control& now = form_[c.id];
    Shown& shown = shown_[form1::Index(c.id)];
    ApplyCaption(c, now.caption);
    ApplyColours(c, now);
    w->setEnabled(now.enabled);
    w->setVisible(now.visible);
    shown = {now.caption,    now.enabled, now.visible,   now.foreColour,
             now.backColour, now.value,   now.listIndex, 0};
  }

  // The table is in tab-index order already; sorting keeps this right should it ever not be.
  std::array<const ControlSpec*, form1::kControlCount> order{};
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = &form1::kControls[i];
  std::stable_sort(order.begin(), order.end(), [](const ControlSpec* a, const ControlSpec* b) {
    return a->tabIndex < b->tabIndex;
  });
  QWidget* previous = nullptr;
  QWidget* first = nullptr;
  for (const ControlSpec* c : order) {
    QWidget* w = widget(c->id);
    if (c->tabIndex < 0 || !w || !(w->focusPolicy() & Qt::TabFocus)) continue;
    if (previous) {
      setTabOrder(previous, w);
    } else {
      first = w;
    }
    previous = w;
  }
  if (first) first->setFocus();

  // Differs from the Form1 in caption and colour, so that SyncWindow applies both.
  shownWindow_.caption.clear();
  shownWindow_.backColour = Colour{ColourRole::Exact, 0xFFFFFFFFu};  // no colour the form can hold
  shownWindow_.windowState = form_.window.windowState;
  SyncWindow();
}

QWidget* FormWindow::MakeWidget(const ControlSpec& spec, QWidget* parent) {
  const ControlId id = spec.id;
  switch (spec.kind) {
    case ControlKind::Label:
      return new TextLabel(parent);
    case ControlKind::DropDownList: {
      auto* list = new QComboBox(parent);
      list->setEditable(false);
      list->setMaxVisibleItems(8);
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
        QImage art = PictureAt(QImage(Artwork(spec.picture)), dpi_ * ratio);
        art.setDevicePixelRatio(ratio);
        button->setIcon(QIcon(QPixmap::fromImage(art)));
        const int side = DesignPixels(32, dpi_);
        button->setIconSize(QSize(side, side));
      }
      connect(button, &QToolButton::clicked, this, [this, id] { Raise(id, Event::Click); });
      return button;
    }
    case ControlKind::Frame: {
      auto* frame = new FrameBox(parent, DesignPixels(8, dpi_));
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
      label->resize(label->sizeHint());  // sized to its text, where the table puts it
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
  const QColor fore = ToQColor(c.foreColour, system);
  const QColor back = ToQColor(c.backColour, system);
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
  const QRect stored = ToQRect(form1::kForm1Spec.client, dpi_);
  setGeometry(PlaceClientArea(stored, screen()->availableGeometry()));
  RebuildShape();  // shaped from the first frame on
  show();
}

int FormWindow::Raise(ControlId source, Event event) {
  if (ended_) return 0;
  form1::Outcome outcome;
  try {
    outcome = form1::Raise(form_, source, event, services_);
    Sync();
    CarryOut(outcome.effects, *this);
  } catch (...) {
    if (services_.exiting()) throw;  // the program's end unwinding (a test's exit hook): let it
    Fail(ErrorMessage(std::current_exception()));
  }
  return outcome.cancel;
}

void FormWindow::StopHandlers() {
  ended_ = true;
  timer_.SetRunning(false, 0);
}

void FormWindow::Flush() {
  repaint();
  QGuiApplication::sync();
}

EndAnswer FormWindow::RunEndCommand(PowerOff form) {
  return services_.RunEndCommand(form);
}

SessionEnd FormWindow::AwaitSessionEnd() {
  return {true, ""};  // the system takes the session down once /sbin/shutdown has said yes
}

void FormWindow::ReportEndFailure(std::string_view message) {
  services_.ReportEndFailure(message);
}

void FormWindow::End(int status) {
  services_.End(status);
}

void FormWindow::Fail(std::string_view message) {
  ended_ = true;
  timer_.SetRunning(false, 0);
  try {
    Sync();  // what the handler set before the error stays on screen behind the box
  } catch (...) {
    // The box and the failure status matter more than the look behind them.
  }
  services_.ReportAndExit(message);
}

void FormWindow::ShowForReport() {
  if (isMinimized()) showNormal();
}

QWidget* FormWindow::BoxOwner() {
  // A minimised window's boxes would be hidden with it; such a box stands on its own.
  return isVisible() && !isMinimized() ? this : nullptr;
}

void FormWindow::Sync() {
  for (const ControlSpec& spec : form1::kControls) {
    if (widget(spec.id)) SyncControl(spec);
  }
  const platform::Control& timer = form_[ControlId::Timer];
  if (!ended_) timer_.SetRunning(timer.enabled && timer.interval > 0, timer.interval);
  SyncWindow();
}

void FormWindow::SyncControl(const ControlSpec& spec) {
  const platform::Control& c = form_[spec.id];
  Shown& s = shown_[form1::Index(spec.id)];
  QWidget* w = widget(spec.id);
  const QRect before = AreaOf(w);
  bool drawn = false;
  if (c.caption != s.caption) {
    ApplyCaption(spec, c.caption);
    s.caption = c.caption;
    drawn = true;
  }
  if (c.enabled != s.enabled) {
    w->setEnabled(c.enabled);
    s.enabled = c.enabled;
    drawn = true;
  }
  if (c.visible != s.visible) {
    w->setVisible(c.visible);
    s.visible = c.visible;
    drawn = true;
  }
  if (c.foreColour != s.foreColour || c.backColour != s.backColour) {
    ApplyColours(spec, c);
    s.foreColour = c.foreColour;
    s.backColour = c.backColour;
    drawn = true;
  }
  if (spec.kind == ControlKind::DropDownList) {
    auto* list = static_cast<QComboBox*>(w);
    if (c.items.size() != s.itemCount) {
      if (c.items.size() < s.itemCount) list->clear();
      QStringList added;
      for (std::size_t i = static_cast<std::size_t>(list->count()); i < c.items.size(); ++i) {
        added.append(QString::fromStdString(c.items[i]));
      }
      list->addItems(added);
      s.itemCount = c.items.size();
      s.listIndex = -2;  // adding to an empty list selects its first item: put the index back below
    }
    if (c.listIndex != s.listIndex) {
      list->setCurrentIndex(c.listIndex);
      s.listIndex = c.listIndex;
      drawn = true;
    }
  }
  if (spec.kind == ControlKind::OptionButton && c.value != s.value) {
    auto* option = static_cast<QRadioButton*>(w);
    option->setAutoExclusive(false);  // an exclusive group refuses to clear its checked button
    option->setChecked(c.value);
    option->setAutoExclusive(true);
    s.value = c.value;
    drawn = true;
  }
  if (drawn && MayChangeShape(spec, c)) {
    MarkDrawn(before);
    MarkDrawn(AreaOf(w));
  }
}

void FormWindow::SyncWindow() {
  const platform::Window& now = form_.window;
  if (now.caption != shownWindow_.caption) {
    QString title = FromUtf8(now.caption);
    // "[*]" is Qt's placeholder for a modified mark; doubled, it shows as it stands.
    title.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
    setWindowTitle(title);
    shownWindow_.caption = now.caption;
  }
  if (now.backColour != shownWindow_.backColour) {
    back_ = ToQColor(now.backColour, QGuiApplication::palette());
    shownWindow_.backColour = now.backColour;
    layer_ = QImage();
    update();
    MarkDrawn(rect());
  }
  if (now.windowState != shownWindow_.windowState) {
    shownWindow_.windowState = now.windowState;
    switch (now.windowState) {
      case WindowState::Minimized:
        showMinimized();
        break;
      case WindowState::Maximized:
        showMaximized();
        break;
      case WindowState::Normal:
        showNormal();
        break;
    }
  }
}

void FormWindow::OnPick(ControlId list, int index) {
  if (!form1::PickListItem(form_, list, index)) {
    // A refused pick (a disabled list) leaves the form as it was: the list shows that again.
    static_cast<QComboBox*>(widget(list))->setCurrentIndex(form_[list].listIndex);
  }
  shown_[form1::Index(list)].listIndex = form_[list].listIndex;
  MarkDrawn(AreaOf(widget(list)));
}

void FormWindow::OnOptionToggled(ControlId option, bool checked) {
  if (!checked) return;  // the button that became checked updates the whole group
  const bool taken = form1::SelectOption(form_, option);
  for (ControlId o : {ControlId::FirstOption, ControlId::SecondOption, ControlId::ReminderOption}) {
    if (!taken) {
      // A refused selection (a disabled option) leaves the form as it was: the buttons show that
      // again, quietly, so that putting them back is not taken for another selection.
      auto* button = static_cast<QRadioButton*>(widget(o));
      const QSignalBlocker quiet(button);
      button->setAutoExclusive(false);
      button->setChecked(form_[o].value);
      button->setAutoExclusive(true);
    }
    shown_[form1::Index(o)].value = form_[o].value;
  }
  MarkDrawn(AreaOf(widget(option)));
}

void FormWindow::SeeThrough(Colour key) {
  shape_.SetKey(ToQColor(key, QGuiApplication::palette()).rgb());
  layer_ = QImage();
  update();
}

bool FormWindow::MayChangeShape(const ControlSpec& spec, const platform::Control& c) const {
  // A transparent label inside an opaque container draws only its text colour over the
  // container's: unless those two can blend into the key, its changes (each tick's status, for one)
  // leave the shape as it is, and need no second render for it.
  if (spec.kind != ControlKind::Label || spec.container == ControlId::Window) return true;
  const QPalette system = QGuiApplication::palette();
  const QColor fore = ToQColor(c.foreColour, system);
  const QColor back = ToQColor(form_[spec.container].backColour, system);
  return shape_.CanShow(fore.rgb(), back.rgb());
}

QRect FormWindow::AreaOf(const QWidget* w) const {
  return {w->mapTo(this, QPoint(0, 0)), w->size()};
}

void FormWindow::paintEvent(QPaintEvent*) {
  // Made in device pixels, the picture scaled by the factor the controls are laid out at times the
  // device pixel ratio, so it frames them whatever share of the scale Qt takes on itself.
  const qreal ratio = devicePixelRatio();
  const QSize pixels = size() * ratio;
  if (layer_.size() != pixels) {
    layer_ = SeeThroughLayer(pixels, back_, PictureAt(picture_, dpi_ * ratio), shape_.key());
    layer_.setDevicePixelRatio(ratio);
  }
  QPainter p(this);
  // Its transparent pixels too replace what the window held there.
  p.setCompositionMode(QPainter::CompositionMode_Source);
  p.drawImage(0, 0, layer_);
}

void FormWindow::closeEvent(QCloseEvent* event) {
  if (ended_ || Raise(ControlId::Window, Event::Unload) != 0) {
    event->ignore();
    return;
  }
  // The close goes ahead: no tick may run between here and the end of the event loop, however
  // soon one falls due, or a period closed with Yes could still end in a shutdown.
  ended_ = true;
  timer_.SetRunning(false, 0);
  event->accept();
}

void FormWindow::changeEvent(QEvent* event) {
  if (event->type() == QEvent::WindowStateChange) {
    // The user may minimise or restore the window: the Form1 reads the state the window is in.
    const WindowState now = isMinimized()   ? WindowState::Minimized
                            : isMaximized() ? WindowState::Maximized
                                            : WindowState::Normal;
    form_.window.windowState = now;
    shownWindow_.windowState = now;
  } else if (event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange) {
    MarkDrawn(rect());
  }
  QWidget::changeEvent(event);
}

void FormWindow::mouseMoveEvent(QMouseEvent* event) {
  // Only moves over the surface itself come here: the controls keep theirs (WA_NoMousePropagation).
  Raise(ControlId::Window, Event::MouseMove);
  QWidget::mouseMoveEvent(event);
}

}  // namespace platform::qt
