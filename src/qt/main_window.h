// The main window Form1: the two date fields, the format field, the count
// and the three command buttons. Creating it runs FormCreate (dates from the
// clock, StartDir, the settings load); an error there is shown in the error
// box and the window still opens. Every handler shows an escaping error in
// the error box and the program goes on.
//
// Every text shows whole: the count (Label4) widens to the right when its
// digits need more than its 36 pixels, and the unit word (Label7) follows
// it; Edit3 fits its height to its font. During a run the count is
// repainted at most once per screen frame, and always with its last value
// when the run ends or a box is shown. Button3 ends with a warning box when
// "DD.pdf" could not be written after "DD.xls" was saved. Button4 opens
// "DD.pdf" in the desktop's PDF program; it is enabled only while "DD.pdf"
// is there, as looked up at start, after each barcode conversion and print,
// and whenever the window is activated.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>
#include <memory>

#include "qt/application.h"
#include "program/document_opener.h"
#include "program/state.h"
#include "program/user_port.h"

namespace wolist {

class TForm2;

class TForm1 : public QWidget {
  Q_OBJECT
 public:
  TForm1(State& state, Boxes& boxes, QWidget* parent = nullptr);
  ~TForm1() override;

  // What the commands report through: the boxes and Label4.
  UserPort& Port();
  // Label4 := the count, at once, widened to its digits (Label7 after it).
  void ShowCount(int32_t count);

  // The settings dialog that Button2 shows.
  void SetForm2(TForm2* form2) { form2_ = form2; }
  // What Button4 opens "DD.pdf" with; the desktop's opener until set.
  void SetDocumentOpener(DocumentOpener& opener) { opener_ = &opener; }
  // Button4 enabled while "DD.pdf" is there to be printed.
  void UpdatePrintButton();

  // Controls, in the order of the window's fields.
  QLabel* Label1;
  QLineEdit* Edit1;
  QPushButton* Button1;
  QLabel* Label2;
  QLineEdit* Edit2;
  QLabel* Label3;
  QLabel* Label4;
  QPushButton* Button2;
  QLabel* Label5;
  QLabel* Label6;
  QLineEdit* Edit3;
  QLabel* Label7;
  QPushButton* Button3;
  QPushButton* Button4;

  void FormCreate();
  // A character typed into Edit3, before the field takes it.
  void Edit3KeyPress(QChar key);
  void Button1Click();
  void Button2Click();
  void Button3Click();
  void Button4Click();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  class WindowPort;
  // Label4's width for its text, and Label7 placed after it.
  void FitCount();
  // Edit3's height for its font.
  void FitEdit3();
  State& state_;
  Boxes& boxes_;
  TForm2* form2_ = nullptr;
  std::unique_ptr<WindowPort> port_;
  std::unique_ptr<DocumentOpener> desktop_opener_;
  DocumentOpener* opener_;
};

}  // namespace wolist
