#include "qt/main_window.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <algorithm>
#include <optional>

#include "barcode/barcode_build.h"
#include "conversion/conversion.h"
#include "program/forms.h"
#include "program/paced_count.h"
#include "qt/desktop_opener.h"
#include "qt/settings_dialog.h"
#include "settings/start_up.h"

namespace wolist {

// The commands' boxes as message boxes over the window; the count in Label4,
// repainted at once since the window handles no events while a command
// runs, but no more often than the screen shows it.
class TForm1::WindowPort : public UserPort {
 public:
  WindowPort(TForm1& form, Boxes& boxes)
      : form_(form), boxes_(boxes), count_([&form](int32_t count) { form.ShowCount(count); }) {}
  using UserPort::Warning;
  void Warning(const std::string& text, const std::string& detail) override {
    count_.Flush();
    boxes_.Warning(&form_, QString::fromStdString(text), QString::fromStdString(detail));
  }
  void Message(const std::string& text) override {
    count_.Flush();
    boxes_.Message(&form_, QString::fromStdString(text));
  }
  void CountChanged(int32_t count) override { count_.Set(count); }
  PacedCount& Count() { return count_; }

 private:
  TForm1& form_;
  Boxes& boxes_;
  PacedCount count_;
};

namespace {

// Label4's place and least width, and where Label7 stands after it.
constexpr int kCountLeft = 385;
constexpr int kCountWidth = 36;
constexpr int kUnitLeft = 435;

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& caption, QRect r) {
  auto* l = new QLabel(caption, parent);
  l->setObjectName(name);
  l->setGeometry(r);
  l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  return l;
}

QLineEdit* MakeEdit(QWidget* parent, const char* name, QRect r) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(name);
  e->setGeometry(r);
  return e;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption, QRect r) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(name);
  b->setGeometry(r);
  return b;
}

// The largest font, up to the window's, in which the button's caption keeps
// kButtonCaptionMargin from each side, clear of the focus frame.
void FitCaption(QPushButton* b) {
  QFont font = b->font();
  const int room = b->width() - 2 * kButtonCaptionMargin;
  while (font.pixelSize() > 8 && QFontMetrics(font).horizontalAdvance(b->text()) > room) {
    font.setPixelSize(font.pixelSize() - 1);
  }
  b->setFont(font);
}

}  // namespace

TForm1::TForm1(State& state, Boxes& boxes, QWidget* parent)
    : QWidget(parent),
      state_(state),
      boxes_(boxes),
      port_(std::make_unique<WindowPort>(*this, boxes)),
      desktop_opener_(std::make_unique<DesktopOpener>([this](const std::string& path, const std::string& cause) {
        WarnBarcodePdfNotOpened(path, cause, *port_);
      })),
      opener_(desktop_opener_.get()) {
  setObjectName("Form1");
  setWindowTitle("Form1");
  // The navy font reaches every control; only Button1 is blue.
  setFont(FormFont(27));
  QPalette pal = palette();
  pal.setColor(QPalette::Window, pal.color(QPalette::Button));
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
    pal.setColor(role, QColor(0x00, 0x00, 0x80));
  }
  setPalette(pal);
  setAutoFillBackground(true);

  Label1 = MakeLabel(this, "Label1", "始日:", QRect(20, 24, 73, 41));
  Edit1 = MakeEdit(this, "Edit1", QRect(100, 24, 136, 41));
  Button1 = MakeButton(this, "Button1", "轉換", QRect(21, 170, 80, 61));
  Label2 = MakeLabel(this, "Label2", "終日:", QRect(20, 90, 73, 41));
  Edit2 = MakeEdit(this, "Edit2", QRect(100, 85, 136, 41));
  Label3 = MakeLabel(this, "Label3", "轉出資料:", QRect(240, 25, 136, 36));
  Label4 = MakeLabel(this, "Label4", "0", QRect(kCountLeft, 25, kCountWidth, 36));
  Button2 = MakeButton(this, "Button2", "設定", QRect(20, 255, 80, 61));
  Label5 = MakeLabel(this, "Label5", "轉出格式:", QRect(240, 90, 136, 36));
  Label6 = MakeLabel(this, "Label6", "標準", QRect(430, 90, 98, 36));
  Edit3 = MakeEdit(this, "Edit3", QRect(385, 90, 36, 40));
  Edit3->setText("0");
  Edit3->setMaxLength(1);
  Label7 = MakeLabel(this, "Label7", "筆", QRect(kUnitLeft, 25, 0, 0));
  Label7->adjustSize();  // the one label that sizes itself to its text
  Button3 = MakeButton(this, "Button3", "轉換條碼", QRect(240, 160, 111, 61));
  Button4 = MakeButton(this, "Button4", "列印條碼", QRect(240, 255, 111, 61));
  FitCount();
  FitEdit3();
  for (QPushButton* b : {Button1, Button2, Button3, Button4}) FitCaption(b);

  QPalette blue = Button1->palette();
  blue.setColor(QPalette::ButtonText, Qt::blue);
  Button1->setPalette(blue);

  for (QWidget* w : {static_cast<QWidget*>(Label1), static_cast<QWidget*>(Label2), static_cast<QWidget*>(Label3),
                     static_cast<QWidget*>(Label4), static_cast<QWidget*>(Label5), static_cast<QWidget*>(Label6),
                     static_cast<QWidget*>(Label7)}) {
    w->setFocusPolicy(Qt::NoFocus);
  }
  setTabOrder(Edit1, Edit2);
  setTabOrder(Edit2, Edit3);
  setTabOrder(Edit3, Button1);
  setTabOrder(Button1, Button2);
  setTabOrder(Button2, Button3);
  setTabOrder(Button3, Button4);

  for (QLineEdit* e : {Edit1, Edit2, Edit3}) SelectAllOnFocus(e);
  for (QPushButton* b : {Button1, Button2, Button3, Button4}) PressOnEnter(b);
  Edit3->installEventFilter(this);
  connect(Button1, &QPushButton::clicked, this, [this] { RunGuarded(boxes_, this, [this] { Button1Click(); }); });
  connect(Button2, &QPushButton::clicked, this, [this] { RunGuarded(boxes_, this, [this] { Button2Click(); }); });
  // Whatever the barcode conversion did, "DD.pdf" may have come or gone.
  connect(Button3, &QPushButton::clicked, this, [this] {
    RunGuarded(boxes_, this, [this] { Button3Click(); });
    UpdatePrintButton();
  });
  connect(Button4, &QPushButton::clicked, this, [this] {
    RunGuarded(boxes_, this, [this] { Button4Click(); });
    UpdatePrintButton();
  });

  SetOuterGeometry(this, 193, 116, 544, 375);
  FormCreate();
  UpdatePrintButton();
}

TForm1::~TForm1() = default;

UserPort& TForm1::Port() { return *port_; }

void TForm1::ShowCount(int32_t count) {
  const QRect before = Label4->geometry().united(Label7->geometry());
  Label4->setText(QString::number(count));
  FitCount();
  const QRect after = Label4->geometry().united(Label7->geometry());
  // Painted now: the window handles no events until the command ends.
  if (after == before) {
    Label4->repaint();
  } else {
    repaint(before.united(after));
  }
}

void TForm1::FitCount() {
  const int width = std::max(kCountWidth, Label4->fontMetrics().horizontalAdvance(Label4->text()));
  Label4->resize(width, Label4->height());
  Label7->move(Label4->x() + width + (kUnitLeft - kCountLeft - kCountWidth), Label7->y());
}

void TForm1::UpdatePrintButton() { Button4->setEnabled(BarcodePdfExists(state_)); }

void TForm1::changeEvent(QEvent* event) {
  // Back from another program (the PDF viewer, a file manager): "DD.pdf"
  // may have come or gone meanwhile.
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) UpdatePrintButton();
  QWidget::changeEvent(event);
}

void TForm1::FitEdit3() { Edit3->resize(Edit3->width(), Edit3->sizeHint().height()); }

void TForm1::FormCreate() {
  StartFields fields;
  const std::exception_ptr error = StartUpCatching(state_, fields);
  // The dates are set before the settings load, so they show whatever failed.
  // Each field shows its text from the start, as long as it does not have
  // the focus.
  Edit1->setText(QString::fromStdString(fields.start_date));
  Edit1->setCursorPosition(0);
  Edit2->setText(QString::fromStdString(fields.end_date));
  Edit2->setCursorPosition(0);
  if (error) ShowErrorBox(boxes_, nullptr, error);
}

void TForm1::Edit3KeyPress(QChar key) {
  if (key == '0') {
    Label6->setText("標準");
  } else if (key == '1') {
    Label6->setText("條碼");
  }
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Edit3 && event->type() == QEvent::FontChange) FitEdit3();
  if (watched == Edit3) {
    // Every character typed reaches the handler, also when the field is full
    // and refuses it.
    if (event->type() == QEvent::KeyPress) {
      for (QChar c : static_cast<QKeyEvent*>(event)->text()) {
        if (c.isPrint()) Edit3KeyPress(c);
      }
    } else if (event->type() == QEvent::InputMethod) {
      for (QChar c : static_cast<QInputMethodEvent*>(event)->commitString()) Edit3KeyPress(c);
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TForm1::Button1Click() {
  ConversionInput input{Edit1->text().toStdString(), Edit2->text().toStdString(), Edit3->text().toStdString()};
  PacedCount::Run run(port_->Count());  // the last count shows however the run ends
  RunConversion(state_, input, *port_);
}

void TForm1::Button2Click() {
  if (!form2_) return;
  form2_->Label1->setText(QString::fromStdString(state_.SchedulePath));
  form2_->Label2->setText(QString::fromStdString(state_.DetailPath));
  form2_->exec();
}

void TForm1::Button3Click() {
  if (RunBarcodeBuild(state_, *port_) != CommandEnd::kCompleted) return;
  // "DD.pdf" beside "DD.xls", from the workbook just saved. Values drawn
  // without bars say nothing here; a PDF that could not be written (a viewer
  // holds it open, no rights) is one warning box naming the file and the
  // cause, or the office would print yesterday's.
  const PdfResult pdf = WriteBarcodePdfAfterBuild(state_);
  if (!pdf.written && !pdf.warnings.empty()) port_->Warning(pdf.warnings.front());
}

void TForm1::Button4Click() { OpenBarcodePdf(state_, *opener_, *port_); }

}  // namespace wolist
