#include "qt/settings_dialog.h"

#include <QFile>
#include <QKeyEvent>

#include "settings/settings_store.h"
#include "program/system.h"

namespace wolist {

namespace {

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption, QRect r) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(name);
  b->setGeometry(r);
  return b;
}

TPathLabel* MakePathLabel(QWidget* parent, const char* name, QRect r) {
  auto* l = new TPathLabel(parent);
  l->setText(name);  // the design caption
  l->setObjectName(name);
  l->setGeometry(r);
  return l;
}

}  // namespace

TForm2::TForm2(State& state, Boxes& boxes, QWidget* parent) : QDialog(parent), state_(state), boxes_(boxes) {
  setObjectName("Form2");
  setWindowTitle("Form2");
  setFont(FormFont(11));
  QPalette pal = palette();
  pal.setColor(QPalette::Window, pal.color(QPalette::Button));
  setPalette(pal);
  setAutoFillBackground(true);

  FileListBox1 = new TFileListBox(this);
  FileListBox1->setObjectName("FileListBox1");
  FileListBox1->setGeometry(285, 50, 211, 116);
  DirectoryListBox1 = new TDirectoryListBox(this);
  DirectoryListBox1->setObjectName("DirectoryListBox1");
  DirectoryListBox1->setGeometry(15, 50, 261, 116);
  DriveComboBox1 = new TDriveComboBox(this);
  DriveComboBox1->setObjectName("DriveComboBox1");
  DriveComboBox1->setGeometry(15, 15, 261, 19);
  FilterComboBox1 = new TFilterComboBox(this);
  FilterComboBox1->setObjectName("FilterComboBox1");
  FilterComboBox1->setGeometry(285, 15, 211, 21);
  Button1 = MakeButton(this, "Button1", "生產排程檔路徑", QRect(15, 185, 121, 46));
  Button2 = MakeButton(this, "Button2", "工單明細檔路徑", QRect(15, 250, 121, 46));
  Label1 = MakePathLabel(this, "Label1", QRect(150, 190, 346, 41));
  Label2 = MakePathLabel(this, "Label2", QRect(150, 250, 346, 46));
  Button3 = MakeButton(this, "Button3", "存檔並回主程式", QRect(15, 310, 121, 46));
  // No button is the default one: Enter on a list never presses a button,
  // Enter on a button presses that one.
  for (QPushButton* b : {Button1, Button2, Button3}) {
    b->setAutoDefault(false);
    b->setDefault(false);
    PressOnEnter(b);
  }

  FileListBox1->SetMask("*.xls");
  FilterComboBox1->SetFilter("Excel   (*.xls)|*.xls|Excel 2007 and later   (*.xlsx)|*.xlsx|All files (*.*)|*.*");
  FilterComboBox1->SetFileList(FileListBox1);
  // The lists take the process's current directory (a directory removed
  // meanwhile leaves them empty, after the error box).
  RunGuarded(boxes_, nullptr, [this] {
    QString here = QFile::decodeName(QByteArray::fromStdString(CurrentDirectory()));
    DriveComboBox1->SetDriveOf(here);
    DirectoryListBox1->SetDirectory(here);
    DirectoryListBox1->SetDrive(DriveComboBox1->Drive());
    FileListBox1->SetDirectory(DirectoryListBox1->Directory());
  });

  connect(DriveComboBox1, &TDriveComboBox::Change, this, [this] { RunGuarded(boxes_, this, [this] { DriveComboBox1Change(); }); });
  connect(DirectoryListBox1, &TDirectoryListBox::Change, this,
          [this] { RunGuarded(boxes_, this, [this] { DirectoryListBox1Change(); }); });
  connect(DirectoryListBox1, &TDirectoryListBox::EnterRequested, this, [this](const QString& path) {
    RunGuarded(boxes_, this, [this, path] { DirectoryListBox1->SetDirectory(path); });
  });
  connect(Button1, &QPushButton::clicked, this, [this] { RunGuarded(boxes_, this, [this] { Button1Click(); }); });
  connect(Button2, &QPushButton::clicked, this, [this] { RunGuarded(boxes_, this, [this] { Button2Click(); }); });
  connect(Button3, &QPushButton::clicked, this, [this] { RunGuarded(boxes_, this, [this] { Button3Click(); }); });

  setTabOrder(FileListBox1, DirectoryListBox1);
  setTabOrder(DirectoryListBox1, DriveComboBox1);
  setTabOrder(DriveComboBox1, FilterComboBox1);
  setTabOrder(FilterComboBox1, Button1);
  setTabOrder(Button1, Button2);
  setTabOrder(Button2, Button3);

  SetOuterGeometry(this, 191, 86, 559, 426);
}

void TForm2::DriveComboBox1Change() { DirectoryListBox1->SetDrive(DriveComboBox1->Drive()); }

void TForm2::DirectoryListBox1Change() { FileListBox1->SetDirectory(DirectoryListBox1->Directory()); }

void TForm2::Button1Click() {
  state_.SchedulePath = FileListBox1->FileName().toStdString();
  Label1->setText(QString::fromStdString(state_.SchedulePath));
}

void TForm2::Button2Click() {
  state_.DetailPath = FileListBox1->FileName().toStdString();
  Label2->setText(QString::fromStdString(state_.DetailPath));
}

void TForm2::Button3Click() {
  SaveSettings(state_);
  close();
}

void TForm2::showEvent(QShowEvent* event) {
  // Files and folders come and go while the dialog is hidden (a new
  // schedule saved from Excel).
  RunGuarded(boxes_, this, [this] {
    DriveComboBox1->Rebuild();
    DirectoryListBox1->Refresh();
    FileListBox1->Refresh();
  });
  QDialog::showEvent(event);
}

void TForm2::keyPressEvent(QKeyEvent* event) {
  // There is no cancel button: Esc does nothing.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

}  // namespace wolist
