// What both windows share: the three kinds of message box, the error box
// for an error that escapes a handler, the window geometry given as the
// outer frame, the windows' fonts, and the keys as Windows users know them
// (Enter presses the focused button, an edit field entered selects its text).
#pragma once

#include <QApplication>
#include <QFont>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>

class QLineEdit;
class QPushButton;
class QWidget;

namespace wolist {

// The message boxes. Tests derive to record instead of showing.
class Boxes {
 public:
  virtual ~Boxes() = default;
  // Warning box: warning icon, one OK button, caption "Warning"; `detail`,
  // when not empty, is the box's informative text under `text`.
  virtual void Warning(QWidget* parent, const QString& text, const QString& detail);
  // Plain message box: no icon, one OK button, the application's title.
  virtual void Message(QWidget* parent, const QString& text);
  // Error box: error icon, one OK button, the application's title; `text` is
  // shown as given (ErrorBoxText has been applied).
  virtual void Error(QWidget* parent, const QString& text);
};

// The application's title from the program file's name.
QString ApplicationTitleText();

// Shows an escaped error in the error box: the exception's message with the
// error box's text rule.
void ShowErrorBox(Boxes& boxes, QWidget* parent, std::exception_ptr error);

// Runs a handler; an error that escapes it is shown in the error box and the
// program goes on.
void RunGuarded(Boxes& boxes, QWidget* parent, const std::function<void()>& handler);

// Places a top-level window so that its outer frame (title bar and borders
// included) has this geometry; the client area shrinks by the frame the
// window system adds, once that frame is known.
void SetOuterGeometry(QWidget* window, int left, int top, int width, int height);

// "MS Sans Serif" first; where it is missing, a narrow face for Latin
// letters and digits (the common faces' digits are wider than those of
// "MS Sans Serif", and a date would not show whole in its field), then faces
// that hold the Traditional Chinese captions.
QStringList FormFamilies();
QFont FormFont(int pixel_size);

// Enter and keypad Enter on the focused button press it, as Space does.
// (Qt leaves them to the dialog's default button, which these windows do
// not have.)
void PressOnEnter(QPushButton* button);

// The field's whole text is selected whenever it gets the focus, by Tab, by
// the window's activation or at start, so that typing replaces it. A mouse
// click still puts the cursor where it points.
void SelectAllOnFocus(QLineEdit* edit);

// The application object: an error that escapes any event handler is shown
// in the error box and the program keeps running.
class TApplication : public QApplication {
 public:
  TApplication(int& argc, char** argv, Boxes& boxes) : QApplication(argc, argv), boxes_(boxes) {}
  bool notify(QObject* receiver, QEvent* event) override;

 private:
  Boxes& boxes_;
};

}  // namespace wolist
