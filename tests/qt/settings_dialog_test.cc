#include "qt/settings_dialog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QTest>
#include <filesystem>
#include <memory>

#include "settings/settings_store.h"
#include "program/system.h"
#include "support/qt_app.h"
#include "support/recording_boxes.h"
#include "support/support.h"

namespace wolist {
namespace {

using test::RecordingBoxes;

QStringList Texts(const QListWidget* list) {
  QStringList texts;
  for (int i = 0; i < list->count(); ++i) texts << list->item(i)->text();
  return texts;
}

QStringList Texts(const QComboBox* box) {
  QStringList texts;
  for (int i = 0; i < box->count(); ++i) texts << box->itemText(i);
  return texts;
}

void Select(QListWidget* list, const QString& text) {
  auto found = list->findItems(text, Qt::MatchExactly);
  ASSERT_EQ(found.size(), 1) << text.toStdString();
  list->setCurrentItem(found.first());
}

// The dialog started in a directory of its own with a few files and folders,
// a settings workbook already loaded.
class Form2Test : public ::testing::Test {
 protected:
  void SetUp() override {
    old_dir_ = CurrentDirectory();
    for (const char* f : {"a.xls", "B.XLS", "c.txt", "noext", ".hidden.xls"}) test::WriteFile(dir_.File(f), "");
    for (const char* d : {"z", "子資料夾", ".git"}) std::filesystem::create_directory(dir_.File(d));
    test::WriteFile(dir_.File("子資料夾/明細.xls"), "");
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    here_ = QString::fromStdString(CurrentDirectory());
    state_.StartDir = here_.toStdString();
    state_.SettingsPath = state_.StartDir + "/setup.xls";
    LoadSettings(state_);
    form_ = std::make_unique<TForm2>(state_, boxes_);
  }
  void TearDown() override {
    form_.reset();
    ASSERT_EQ(chdir(old_dir_.c_str()), 0);
  }

  test::TempDir dir_;
  std::string old_dir_;
  QString here_;
  State state_{std::make_shared<xl::ServerFactory>(xl::Regional{})};
  RecordingBoxes boxes_;
  std::unique_ptr<TForm2> form_;
};

TEST_F(Form2Test, ControlsCaptionsAndGeometry) {
  struct Control {
    const char* name;
    const char* kind;
    QRect geometry;
    QString caption;  // buttons and labels
  };
  const Control controls[] = {
      {"FileListBox1", "wolist::TFileListBox", {285, 50, 211, 116}, {}},
      {"DirectoryListBox1", "wolist::TDirectoryListBox", {15, 50, 261, 116}, {}},
      {"DriveComboBox1", "wolist::TDriveComboBox", {15, 15, 261, 19}, {}},
      {"FilterComboBox1", "wolist::TFilterComboBox", {285, 15, 211, 21}, {}},
      {"Button1", "QPushButton", {15, 185, 121, 46}, "生產排程檔路徑"},
      {"Button2", "QPushButton", {15, 250, 121, 46}, "工單明細檔路徑"},
      {"Label1", "QLabel", {150, 190, 346, 41}, "Label1"},
      {"Label2", "QLabel", {150, 250, 346, 46}, "Label2"},
      {"Button3", "QPushButton", {15, 310, 121, 46}, "存檔並回主程式"},
  };
  for (const Control& c : controls) {
    SCOPED_TRACE(c.name);
    auto* w = form_->findChild<QWidget*>(c.name);
    ASSERT_NE(w, nullptr);
    EXPECT_STREQ(w->metaObject()->className(), c.kind);
    EXPECT_EQ(w->geometry(), c.geometry);
    if (auto* b = qobject_cast<QPushButton*>(w)) {
      EXPECT_EQ(b->text(), c.caption);
      EXPECT_FALSE(b->isDefault());
      EXPECT_FALSE(b->autoDefault());
    }
    if (auto* l = qobject_cast<QLabel*>(w)) {
      EXPECT_EQ(l->text(), c.caption);
    }
    EXPECT_EQ(w->font().families().value(0), "MS Sans Serif");
    EXPECT_EQ(w->font().pixelSize(), 11);
  }
  EXPECT_EQ(form_->windowTitle(), "Form2");
  EXPECT_FALSE(form_->isVisible()) << "created hidden";
  form_->show();
  EXPECT_EQ(form_->frameGeometry(), QRect(191, 86, 559, 426));
  ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
  form_->FileListBox1->setFocus();
  for (QWidget* next : {static_cast<QWidget*>(form_->DirectoryListBox1), static_cast<QWidget*>(form_->DriveComboBox1),
                        static_cast<QWidget*>(form_->FilterComboBox1), static_cast<QWidget*>(form_->Button1),
                        static_cast<QWidget*>(form_->Button2), static_cast<QWidget*>(form_->Button3)}) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), next) << next->objectName().toStdString();
  }
}

TEST_F(Form2Test, TheListsStartInTheCurrentDirectoryAndTheFilterSetsTheMask) {
  EXPECT_EQ(form_->DirectoryListBox1->Directory(), here_);
  EXPECT_EQ(form_->DriveComboBox1->Drive(), TDriveComboBox::DriveOf(here_, form_->DriveComboBox1->Roots()));
  EXPECT_TRUE(form_->DriveComboBox1->Roots().contains("/"));
  // The path from the top down to the directory, then its subfolders.
  QStringList folders = Texts(form_->DirectoryListBox1);
  EXPECT_EQ(folders.mid(folders.size() - 3), (QStringList{here_.section('/', -1), "z", "子資料夾"}));
  EXPECT_EQ(form_->DirectoryListBox1->PathAt(form_->DirectoryListBox1->currentRow()), here_);

  EXPECT_EQ(Texts(form_->FilterComboBox1), (QStringList{"Excel   (*.xls)", "All files (*.*)"}));
  EXPECT_EQ(form_->FilterComboBox1->currentIndex(), 0);
  EXPECT_EQ(Texts(form_->FileListBox1), (QStringList{"a.xls", "B.XLS", "setup.xls"}));
  form_->FilterComboBox1->setCurrentIndex(1);
  EXPECT_EQ(form_->FileListBox1->Mask(), "*.*");
  EXPECT_EQ(Texts(form_->FileListBox1), (QStringList{"a.xls", "B.XLS", "c.txt", "noext", "setup.xls"}));
  EXPECT_FALSE(form_->FileListBox1->item(0)->icon().isNull());

  // Any file taken from "All files" is used unchanged.
  Select(form_->FileListBox1, "noext");
  form_->Button1->click();
  EXPECT_EQ(state_.SchedulePath, here_.toStdString() + "/noext");
}

TEST_F(Form2Test, FoldersAreEnteredOnDoubleClickOrEnterOnly) {
  form_->show();
  QListWidget* dirs = form_->DirectoryListBox1;
  QString sub = here_ + "/子資料夾";
  Select(dirs, "子資料夾");
  EXPECT_EQ(form_->DirectoryListBox1->Directory(), here_) << "a single selection changes nothing";
  EXPECT_EQ(QDir::currentPath(), here_);

  QTest::keyClick(dirs, Qt::Key_Return);
  EXPECT_EQ(form_->DirectoryListBox1->Directory(), sub);
  EXPECT_EQ(QDir::currentPath(), sub) << "the current directory follows the folder list";
  EXPECT_EQ(Texts(form_->FileListBox1), QStringList{"明細.xls"});

  // Back up by a double click on the parent's row.
  auto parent = dirs->findItems(here_.section('/', -1), Qt::MatchExactly);
  ASSERT_EQ(parent.size(), 1);
  QRect row = dirs->visualItemRect(parent.first());
  QTest::mouseClick(dirs->viewport(), Qt::LeftButton, {}, row.center());
  EXPECT_EQ(form_->DirectoryListBox1->Directory(), sub) << "a single click only selects";
  QTest::mouseDClick(dirs->viewport(), Qt::LeftButton, {}, row.center());
  EXPECT_EQ(form_->DirectoryListBox1->Directory(), here_);
  EXPECT_EQ(QDir::currentPath(), here_);
  EXPECT_TRUE(boxes_.shown.empty());
}

TEST_F(Form2Test, ButtonsTakeTheSelectedFileAndButton3SavesAndCloses) {
  form_->show();
  form_->Button1->click();  // nothing selected
  EXPECT_EQ(state_.SchedulePath, "");
  EXPECT_EQ(form_->Label1->text(), "");

  Select(form_->FileListBox1, "a.xls");
  form_->Button1->click();
  Select(form_->FileListBox1, "B.XLS");
  form_->Button2->click();
  EXPECT_EQ(state_.SchedulePath, here_.toStdString() + "/a.xls");
  EXPECT_EQ(form_->Label1->text(), here_ + "/a.xls");
  EXPECT_EQ(state_.DetailPath, here_.toStdString() + "/B.XLS");
  EXPECT_EQ(form_->Label2->text(), here_ + "/B.XLS");
  EXPECT_TRUE(form_->isVisible()) << "Button1 and Button2 leave the dialog open";

  form_->Button3->click();
  EXPECT_FALSE(form_->isVisible());
  State loaded(std::make_shared<xl::ServerFactory>(xl::Regional{}));
  loaded.SettingsPath = state_.SettingsPath;
  LoadSettings(loaded);
  EXPECT_EQ(loaded.SchedulePath, state_.SchedulePath);
  EXPECT_EQ(loaded.DetailPath, state_.DetailPath);
}

TEST_F(Form2Test, AFailedSaveShowsTheErrorAndKeepsTheDialogOpen) {
  form_->show();
  std::filesystem::remove(dir_.File("setup.xls"));
  form_->Button3->click();
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(boxes_.shown[0].kind, "error");
  EXPECT_TRUE(boxes_.shown[0].text.contains("setup.xls")) << boxes_.shown[0].text.toStdString();
  EXPECT_TRUE(form_->isVisible());
}

TEST_F(Form2Test, CloseBoxAndEscSaveNothing) {
  std::string before = test::ReadFile(dir_.File("setup.xls"));
  form_->show();
  Select(form_->FileListBox1, "a.xls");
  form_->Button1->click();
  QTest::keyClick(form_.get(), Qt::Key_Escape);
  EXPECT_TRUE(form_->isVisible()) << "Esc does nothing";
  form_->close();
  EXPECT_FALSE(form_->isVisible());
  EXPECT_EQ(test::ReadFile(dir_.File("setup.xls")), before);
  EXPECT_EQ(state_.SchedulePath, here_.toStdString() + "/a.xls") << "the path stays changed in memory";
}

TEST_F(Form2Test, ReopeningKeepsTheFolderAndFilter) {
  form_->show();
  form_->DirectoryListBox1->SetDirectory(here_ + "/z");
  form_->FilterComboBox1->setCurrentIndex(1);
  form_->close();
  form_->show();
  EXPECT_EQ(form_->DirectoryListBox1->Directory(), here_ + "/z");
  EXPECT_EQ(form_->FilterComboBox1->currentIndex(), 1);
}

TEST_F(Form2Test, AFolderOrDriveThatCannotBeReadIsAnErrorAndTheListsStay) {
  form_->show();
  QListWidget* dirs = form_->DirectoryListBox1;
  Select(dirs, "z");
  std::filesystem::remove(dir_.File("z"));  // gone since the list was read
  QTest::keyClick(dirs, Qt::Key_Return);

  form_->DriveComboBox1->addItem("/no/such/drive", "/no/such/drive");
  form_->DriveComboBox1->setCurrentIndex(form_->DriveComboBox1->count() - 1);

  ASSERT_EQ(boxes_.shown.size(), 2u);
  EXPECT_TRUE(boxes_.shown[0].text.startsWith("Cannot open the folder '" + here_ + "/z': ")) << boxes_.shown[0].text.toStdString();
  EXPECT_TRUE(boxes_.shown[1].text.startsWith("Cannot read the drive '/no/such/drive': ")) << boxes_.shown[1].text.toStdString();
  EXPECT_EQ(form_->DriveComboBox1->Drive(), "/no/such/drive") << "the selector keeps the chosen drive";
  EXPECT_EQ(form_->DirectoryListBox1->Directory(), here_);
  EXPECT_EQ(form_->FileListBox1->Directory(), here_);
  EXPECT_EQ(QDir::currentPath(), here_);
}

TEST(DriveComboBox, TheDriveOfAPathIsTheLongestRootHoldingIt) {
  const QStringList roots{"/", "/home", "/media/usb"};
  struct Case {
    QString path, drive;
  };
  for (const Case& c : {Case{"/", "/"}, {"/home", "/home"}, {"/home/a/b", "/home"}, {"/homework", "/"},
                        {"/media/usb/x", "/media/usb"}, {"/media", "/"}}) {
    EXPECT_EQ(TDriveComboBox::DriveOf(c.path, roots), c.drive) << c.path.toStdString();
  }
}

}  // namespace
}  // namespace wolist
