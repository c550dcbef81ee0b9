#include "qt/main_window.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QSignalSpy>
#include <QTimer>
#include <functional>
#include <memory>

#include "qt/settings_dialog.h"
#include "program/error_box.h"
#include "program/system.h"
#include "support/qt_app.h"
#include "support/recording_boxes.h"
#include "support/support.h"

namespace wolist {
namespace {

using test::RecordingBoxes;
using test::ShownBox;

class RefusingFactory : public xl::ServerFactory {
 public:
  RefusingFactory() : ServerFactory(xl::Regional{}) {}
  std::unique_ptr<xl::Application> Start() override {
    throw xl::ServerError("the spreadsheet server cannot be started");
  }
};

// A main window started in a directory of its own.
class Form1Test : public ::testing::Test {
 protected:
  void SetUp() override {
    old_dir_ = CurrentDirectory();
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    here_ = CurrentDirectory();
  }
  void TearDown() override { ASSERT_EQ(chdir(old_dir_.c_str()), 0); }

  std::unique_ptr<TForm1> Start(std::shared_ptr<xl::ServerFactory> factory = nullptr) {
    state_ = std::make_unique<State>(factory ? factory : std::make_shared<xl::ServerFactory>(xl::Regional{}));
    return std::make_unique<TForm1>(*state_, boxes_);
  }

  test::TempDir dir_;
  std::string old_dir_, here_;
  std::unique_ptr<State> state_;
  RecordingBoxes boxes_;
};

QString Caption(QWidget* w) {
  if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
  if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
  if (auto* b = qobject_cast<QPushButton*>(w)) return b->text();
  return "?";
}

TEST_F(Form1Test, ControlsCaptionsAndGeometry) {
  auto form = Start();
  std::string today = TodayText(xl::Regional{});
  struct Control {
    const char* name;
    const char* kind;
    QRect geometry;  // an empty size: sized to its text; an empty height: fitted to its font
    QString caption;
  };
  const Control controls[] = {
      {"Label1", "QLabel", {20, 24, 73, 41}, "始日:"},
      {"Edit1", "QLineEdit", {100, 24, 136, 41}, QString::fromStdString(today)},
      {"Button1", "QPushButton", {21, 170, 80, 61}, "轉換"},
      {"Label2", "QLabel", {20, 90, 73, 41}, "終日:"},
      {"Edit2", "QLineEdit", {100, 85, 136, 41}, QString::fromStdString(today)},
      {"Label3", "QLabel", {240, 25, 136, 36}, "轉出資料:"},
      {"Label4", "QLabel", {385, 25, 36, 36}, "0"},
      {"Button2", "QPushButton", {20, 255, 80, 61}, "設定"},
      {"Label5", "QLabel", {240, 90, 136, 36}, "轉出格式:"},
      {"Label6", "QLabel", {430, 90, 98, 36}, "標準"},
      {"Edit3", "QLineEdit", {385, 90, 36, 0}, "0"},
      {"Label7", "QLabel", {435, 25, 0, 0}, "筆"},
      {"Button3", "QPushButton", {240, 160, 111, 61}, "轉換條碼"},
  };
  const QColor navy(0, 0, 0x80);
  for (const Control& c : controls) {
    SCOPED_TRACE(c.name);
    auto* w = form->findChild<QWidget*>(c.name);
    ASSERT_NE(w, nullptr);
    EXPECT_STREQ(w->metaObject()->className(), c.kind);
    EXPECT_EQ(Caption(w), c.caption);
    if (c.geometry.width() == 0) {
      EXPECT_EQ(w->pos(), c.geometry.topLeft());
      EXPECT_EQ(w->size(), w->sizeHint());
    } else if (c.geometry.height() == 0) {
      EXPECT_EQ(w->geometry(), QRect(c.geometry.topLeft(), QSize(c.geometry.width(), w->sizeHint().height())));
    } else {
      EXPECT_EQ(w->geometry(), c.geometry);
    }
    EXPECT_EQ(w->font().families().value(0), "MS Sans Serif");
    EXPECT_EQ(w->font().pixelSize(), 27);
    QColor ink = w->palette().color(qobject_cast<QLineEdit*>(w) ? QPalette::Text : w->foregroundRole());
    EXPECT_EQ(ink, QString(c.name) == "Button1" ? QColor(Qt::blue) : navy);
  }
  EXPECT_EQ(form->Edit3->maxLength(), 1);
  EXPECT_EQ(form->windowTitle(), "Form1");
  form->show();
  EXPECT_EQ(form->frameGeometry(), QRect(193, 116, 544, 375));
  EXPECT_TRUE(boxes_.shown.empty());
}

TEST_F(Form1Test, FormCreateLoadsTheSettingsOfTheStartDirectory) {
  auto form = Start();
  EXPECT_EQ(state_->StartDir, here_);
  EXPECT_EQ(state_->SettingsPath, here_ + "/setup.xls");
  EXPECT_EQ(state_->DailyListPath, here_ + "/CC.xls");
  EXPECT_EQ(state_->BarcodePath, here_ + "/DD.xls");
  EXPECT_TRUE(test::FileExists(dir_.File("setup.xls")));
}

TEST_F(Form1Test, AnErrorInFormCreateIsShownAndTheWindowStillOpens) {
  auto form = Start(std::make_shared<RefusingFactory>());
  std::vector<ShownBox> want{{"error", QString::fromStdString("Cannot create the settings workbook '" + here_ +
                                                              "/setup.xls': the spreadsheet server cannot be started.")}};
  EXPECT_EQ(boxes_.shown, want);
  QString today = QString::fromStdString(TodayText(xl::Regional{}));
  EXPECT_EQ(form->Edit1->text(), today);
  EXPECT_EQ(form->Edit2->text(), today);
  EXPECT_EQ(state_->SchedulePath, "");
  EXPECT_EQ(state_->DetailPath, "");
  form->show();
  EXPECT_TRUE(form->isVisible());
}

TEST_F(Form1Test, Edit3KeyPressSetsLabel6FromTheTypedCharacter) {
  auto form = Start();
  struct Case {
    QString start;
    bool select_all;
    QString keys;
    QString field, label;
  };
  const Case cases[] = {
      {"0", false, "1", "0", "條碼"},  // the full field refuses the character, the label follows it
      {"0", true, "1", "1", "條碼"},
      {"1", true, "0", "0", "標準"},
      {"0", true, "10", "1", "標準"},
      {"0", true, "x", "x", "標準"},
      {"", false, "19", "1", "條碼"},
  };
  form->show();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys.toStdString());
    form->Label6->setText("標準");
    form->Edit3->setText(c.start);
    form->Edit3->setFocus();
    if (c.select_all) {
      form->Edit3->selectAll();
    } else {
      form->Edit3->deselect();
      form->Edit3->end(false);
    }
    QTest::keyClicks(form->Edit3, c.keys);
    EXPECT_EQ(form->Edit3->text(), c.field);
    EXPECT_EQ(form->Label6->text(), c.label);
  }
}

TEST_F(Form1Test, TabGoesThroughTheFieldsAndButtonsSelectingEachField) {
  auto form = Start();
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  form->Edit1->setFocus();
  form->Edit2->setText("2026/12/15");
  const std::vector<QWidget*> order{form->Edit2, form->Edit3, form->Button1, form->Button2, form->Button3, form->Edit1};
  for (QWidget* next : order) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), next) << next->objectName().toStdString();
    if (auto* edit = qobject_cast<QLineEdit*>(next)) {
      EXPECT_EQ(edit->selectedText(), edit->text());
    }
  }
}

TEST_F(Form1Test, CommandsReportThroughTheBoxesAndLabel4) {
  auto form = Start();
  form->Port().CountChanged(123);
  EXPECT_EQ(form->Label4->text(), "123");
  form->Port().Message("2026/12/15 找不到");

  // Empty paths: the conversion and the barcode build end with their warnings.
  QTest::mouseClick(form->Button1, Qt::LeftButton);
  QTest::mouseClick(form->Button3, Qt::LeftButton);
  RunGuarded(boxes_, form.get(), [] { throw std::runtime_error("Disk full"); });
  std::vector<ShownBox> want{
      {"message", "2026/12/15 找不到"},
      {"warning", "Can't Open Excel AA !!",
       "No file has been chosen for the production schedule: choose it in the settings (設定)"},
      {"warning", "Can't Open Excel CC !!",
       QString::fromStdString("Cannot open '" + here_ + "/CC.xls': the file does not exist")},
      {"error", "Disk full."}};
  EXPECT_EQ(boxes_.shown, want);
}

TEST_F(Form1Test, Button2ShowsTheDialogModallyWithThePaths) {
  auto form = Start();
  TForm2 form2(*state_, boxes_);
  form->SetForm2(&form2);
  state_->SchedulePath = "/資料/排程.xls";
  state_->DetailPath = "/資料/明細.xls";
  form->show();
  bool seen = false;
  QTimer::singleShot(0, [&] {
    seen = QApplication::activeModalWidget() == &form2;
    EXPECT_EQ(form2.Label1->text(), "/資料/排程.xls");
    EXPECT_EQ(form2.Label2->text(), "/資料/明細.xls");
    form2.close();
  });
  QTest::mouseClick(form->Button2, Qt::LeftButton);
  EXPECT_TRUE(seen);
  EXPECT_FALSE(form2.isVisible());
}

TEST(MessageBoxes, IconTitleTextAndDetail) {
  struct Case {
    std::function<void(Boxes&)> show;
    QMessageBox::Icon icon;
    QString title;
    QString detail;
  };
  const QString app_title = QString::fromStdString(ApplicationTitle(QCoreApplication::applicationFilePath().toStdString()));
  const QString text = "Can't Open Excel AA !!", detail = "Cannot open '/d/排程.xls': permission denied";
  const Case cases[] = {
      {[&](Boxes& b) { b.Warning(nullptr, text, detail); }, QMessageBox::Warning, "Warning", detail},
      {[&](Boxes& b) { b.Warning(nullptr, text, ""); }, QMessageBox::Warning, "Warning", ""},
      {[&](Boxes& b) { b.Message(nullptr, text); }, QMessageBox::NoIcon, app_title, ""},
      {[&](Boxes& b) { b.Error(nullptr, text); }, QMessageBox::Critical, app_title, ""}};
  EXPECT_EQ(ApplicationTitleText(), app_title);
  Boxes boxes;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title.toStdString() + " " + c.detail.toStdString());
    QMessageBox* seen = nullptr;
    QTimer::singleShot(0, [&] {
      seen = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(seen, nullptr);
      EXPECT_EQ(seen->icon(), c.icon);
      EXPECT_EQ(seen->windowTitle(), c.title);
      EXPECT_EQ(seen->text(), text);
      EXPECT_EQ(seen->informativeText(), c.detail);
      EXPECT_EQ(seen->standardButtons(), QMessageBox::Ok);
      seen->button(QMessageBox::Ok)->click();
    });
    c.show(boxes);
    EXPECT_NE(seen, nullptr);
  }
}

}  // namespace
}  // namespace wolist
