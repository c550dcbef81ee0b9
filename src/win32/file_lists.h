// The settings dialog's drive, folder, file and filter lists on Windows.
//
// Drives are those Windows has (GetLogicalDriveStringsW), each named by its
// root ("C:\"). The folder list shows the path from the drive's root down to
// its directory, then that directory's subfolders; setting its directory
// makes it the process's current directory (read back as the system reports
// it) and the one Windows keeps as current for its drive. The file list shows
// the files of its directory that match its mask (hidden and system files
// left out); the filter list sets that mask. The folder and file lists draw
// their rows (glyph, indented name) at the row height of 16 pixels at 96 dpi;
// their rows hold the names as strings, so other programs can read them.
// Each class wraps a control that the dialog creates and owns.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace wolist {

// Drive selector (a drop-down list).
class TDriveComboBox {
 public:
  void Attach(HWND combo) { handle_ = combo; }
  HWND Handle() const { return handle_; }
  // Re-reads the drives, keeping the chosen one.
  void Rebuild();
  // The chosen drive's root ("C:\"); empty when none is chosen.
  std::string Drive() const;
  // Chooses the drive that holds `path`.
  void SetDriveOf(const std::string& path);
  // Adds a drive by its root and chooses it (the drives of the system are
  // read by Rebuild).
  void AddDrive(const std::string& root);
  const std::vector<std::string>& Roots() const { return roots_; }
  // The root of `path`: "C:\" for "c:\a\b", "\\server\share\" for a UNC path.
  static std::string DriveOf(const std::string& path);

 private:
  HWND handle_ = nullptr;
  std::vector<std::string> roots_;
};

// Folder list.
class TDirectoryListBox {
 public:
  // `on_change` runs after the directory changed (the dialog's
  // DirectoryListBox1Change).
  void Attach(HWND list, std::function<void()> on_change);
  HWND Handle() const { return handle_; }
  // The directory as the system reports it.
  const std::string& Directory() const { return directory_; }
  // Makes `path` the process's current directory, reads it back and rebuilds
  // the list, then runs the change. Throws std::runtime_error naming the
  // folder and the system's reason when it cannot be entered; the list stays.
  void SetDirectory(const std::string& path);
  // The drive of the list. Another drive (letters compared without regard
  // to case) moves the list to the folder Windows keeps as current for that
  // drive (its root when there is none or it is gone); when the drive cannot
  // be read, throws and the list stays where it was.
  void SetDrive(const std::string& root);
  const std::string& DriveRoot() const { return drive_; }
  // The full path of a row; empty for no row.
  std::string PathAt(int row) const;
  // The texts of the rows.
  std::vector<std::string> Names() const;
  // Enters the selected folder (double click, Enter).
  void EnterSelected();
  // Reads the directory's subfolders again, where the list stays; the
  // selected row stays selected while it is there. Changes nothing else.
  void Refresh();
  void Draw(const DRAWITEMSTRUCT& item, UINT dpi);

 private:
  void BuildList();
  HWND handle_ = nullptr;
  std::function<void()> on_change_;
  std::string directory_;
  std::string drive_;
  struct Row {
    std::string path;
    int level;
    bool open;  // on the path down to the directory
  };
  std::vector<Row> rows_;
};

// File list.
class TFileListBox {
 public:
  void Attach(HWND list) { handle_ = list; }
  HWND Handle() const { return handle_; }
  const std::string& Directory() const { return directory_; }
  void SetDirectory(const std::string& directory);
  // Patterns separated by ";" ("*.*" lists every file).
  const std::string& Mask() const { return mask_; }
  void SetMask(const std::string& mask);
  // Re-reads the directory with the current mask; no row is selected after.
  void Update();
  // Re-reads the directory too, but the selected file stays selected while
  // it is there.
  void Refresh();
  // The directory, "\" unless it ends in one, and the selected row's name;
  // empty when no row is selected.
  std::string FileName() const;
  std::vector<std::string> Names() const;
  void Draw(const DRAWITEMSTRUCT& item, UINT dpi);

 private:
  HWND handle_ = nullptr;
  std::string directory_;
  std::string mask_ = "*.*";
};

// Filter selector: "name|mask|name|mask...", linked to a file list.
class TFilterComboBox {
 public:
  void Attach(HWND combo) { handle_ = combo; }
  HWND Handle() const { return handle_; }
  // Sets the entries and chooses the first.
  void SetFilter(const std::string& filter);
  std::string Mask() const;
  void SetFileList(TFileListBox* list);
  // The chosen entry changed: the file list takes its mask.
  void Changed();

 private:
  HWND handle_ = nullptr;
  std::vector<std::string> masks_;
  TFileListBox* file_list_ = nullptr;
};

}  // namespace wolist
