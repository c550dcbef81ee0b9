// The settings dialog Form2 (window class "TForm2"): picks the production
// schedule and the work-order detail workbooks from drive, folder and file
// lists and saves both paths to the settings workbook. Created hidden at
// start-up, owned by the main window, shown modally and reused, so its lists
// keep their drive, folder, filter and selections between openings; each
// opening reads the drives, folders and files again, so that the lists show
// what is there now. Button1 and Button2 change the paths in memory at once;
// only Button3 saves, then closes. The close box saves nothing; Esc does
// nothing (no button is the default or the cancel one); Enter on a focused
// button presses it and on the folder list enters the selected folder, as a
// double click does.
#pragma once

#include "program/state.h"
#include "win32/file_lists.h"
#include "win32/form.h"

namespace wolist {

class TForm2 : public TForm {
 public:
  // The lists start in the process's current directory.
  TForm2(State& state, Boxes& boxes, HWND owner = nullptr);
  ~TForm2() override;

  // Controls, in the order of the dialog's fields.
  TFileListBox FileListBox1;
  TDirectoryListBox DirectoryListBox1;
  TDriveComboBox DriveComboBox1;
  TFilterComboBox FilterComboBox1;
  HWND Button1 = nullptr;
  HWND Button2 = nullptr;
  HWND Label1 = nullptr;
  HWND Label2 = nullptr;
  HWND Button3 = nullptr;

  void DriveComboBox1Change();
  void DirectoryListBox1Change();
  void Button1Click();
  void Button2Click();
  void Button3Click();

 protected:
  HWND CreateControl(const ControlLayout& layout, int id) override;
  void LaidOut() override;
  void Command(int id, int code, HWND control) override;
  bool HandleMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) override;

 private:
  static LRESULT CALLBACK FolderListProc(HWND list, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR id,
                                         DWORD_PTR form);
  State& state_;
};

}  // namespace wolist
