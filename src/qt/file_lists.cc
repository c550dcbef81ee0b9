#include "qt/file_lists.h"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileIconProvider>
#include <QKeyEvent>
#include <QSignalBlocker>
#include <QStorageInfo>
#include <QStyle>
#include <QStyledItemDelegate>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "program/system.h"

namespace wolist {

namespace {

constexpr int kPathRole = Qt::UserRole;
constexpr int kLevelRole = Qt::UserRole + 1;
constexpr int kItemHeight = 16;
constexpr int kIndent = 10;

// Rows of a fixed height, indented by their level.
class ListDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem o = option;
    o.rect.setLeft(o.rect.left() + index.data(kLevelRole).toInt() * kIndent);
    QStyledItemDelegate::paint(painter, o, index);
  }
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    return QSize(s.width() + index.data(kLevelRole).toInt() * kIndent, kItemHeight);
  }
};

bool IsUnder(const QString& path, const QString& root) {
  if (root == "/") return path.startsWith('/');
  return path == root || path.startsWith(root + "/");
}

std::string Local(const QString& path) { return QFile::encodeName(path).toStdString(); }

}  // namespace

// ---------------------------------------------------------------- drives

TDriveComboBox::TDriveComboBox(QWidget* parent) : QComboBox(parent) {
  Rebuild();
  connect(this, &QComboBox::currentIndexChanged, this, [this] { emit Change(); });
}

QStringList TDriveComboBox::Roots() const {
  QStringList roots;
  for (int i = 0; i < count(); ++i) roots << itemData(i).toString();
  return roots;
}

void TDriveComboBox::Rebuild() {
  QSignalBlocker block(this);
  QString chosen = Drive();
  QStringList roots;
  QMap<QString, QString> names;
  for (const QFileInfo& d : QDir::drives()) roots << d.absoluteFilePath();
  for (const QStorageInfo& v : QStorageInfo::mountedVolumes()) {
    if (!v.isValid() || !v.isReady()) continue;
    roots << v.rootPath();
    if (!v.name().isEmpty()) names[v.rootPath()] = v.name();
  }
  roots.removeDuplicates();
  roots.sort();
  clear();
  for (const QString& r : roots) addItem(names.contains(r) ? r + " [" + names[r] + "]" : r, r);
  int keep = findData(chosen);
  setCurrentIndex(keep >= 0 ? keep : 0);
}

QString TDriveComboBox::Drive() const { return currentIndex() >= 0 ? currentData().toString() : QString(); }

QString TDriveComboBox::DriveOf(const QString& path, const QStringList& roots) {
  QString best = "/";
  for (const QString& r : roots) {
    if (IsUnder(path, r) && r.size() > best.size()) best = r;
  }
  return best;
}

void TDriveComboBox::SetDriveOf(const QString& path) {
  int i = findData(DriveOf(path, Roots()));
  if (i >= 0) setCurrentIndex(i);
}

// ---------------------------------------------------------------- folders

TDirectoryListBox::TDirectoryListBox(QWidget* parent) : QListWidget(parent) {
  setItemDelegate(new ListDelegate(this));
  setUniformItemSizes(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  // A single click only selects; a double click enters.
  connect(this, &QListWidget::itemDoubleClicked, this,
          [this](QListWidgetItem* item) { emit EnterRequested(item->data(kPathRole).toString()); });
}

QString TDirectoryListBox::PathAt(int row) const {
  QListWidgetItem* it = item(row);
  return it ? it->data(kPathRole).toString() : QString();
}

void TDirectoryListBox::keyPressEvent(QKeyEvent* event) {
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentItem()) {
    emit EnterRequested(currentItem()->data(kPathRole).toString());
    event->accept();
    return;
  }
  QListWidget::keyPressEvent(event);
}

void TDirectoryListBox::SetDirectory(const QString& path) {
  if (::chdir(Local(path).c_str()) != 0) {
    throw std::runtime_error("Cannot open the folder '" + path.toStdString() + "': " + std::strerror(errno));
  }
  directory_ = QFile::decodeName(QByteArray::fromStdString(CurrentDirectory()));
  if (!drive_.isEmpty() && IsUnder(directory_, drive_)) last_on_drive_[drive_] = directory_;
  BuildList();
  emit Change();
}

void TDirectoryListBox::SetDrive(const QString& root) {
  if (drive_.isEmpty()) {
    // The first drive is the one of the directory the list started in.
    drive_ = root;
    if (IsUnder(directory_, drive_)) last_on_drive_[drive_] = directory_;
    return;
  }
  if (root == drive_) return;
  QString target = last_on_drive_.value(root, root);
  if (!QDir(target).exists()) target = root;
  std::error_code ec;
  std::filesystem::directory_iterator probe(Local(target), ec);
  if (ec) throw std::runtime_error("Cannot read the drive '" + root.toStdString() + "': " + ec.message());
  QString old_drive = drive_;
  drive_ = root;
  try {
    SetDirectory(target);
  } catch (...) {
    drive_ = old_drive;
    throw;
  }
}

void TDirectoryListBox::BuildList() {
  clear();
  QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
  QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);
  // The path from the top (the drive's root, or "/") down to the directory.
  QString top = !drive_.isEmpty() && IsUnder(directory_, drive_) ? drive_ : QString("/");
  QStringList chain{top};
  QString rest = directory_.mid(top.size());
  QString walk = top;
  for (const QString& part : rest.split('/', Qt::SkipEmptyParts)) {
    walk = walk.endsWith('/') ? walk + part : walk + "/" + part;
    chain << walk;
  }
  int level = 0;
  for (const QString& p : chain) {
    QString name = level == 0 ? p : p.section('/', -1);
    auto* it = new QListWidgetItem(open, name, this);
    it->setData(kPathRole, p);
    it->setData(kLevelRole, level++);
  }
  setCurrentRow(count() - 1);
  QDir dir(directory_);
  for (const QString& sub : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase)) {
    auto* it = new QListWidgetItem(closed, sub, this);
    it->setData(kPathRole, dir.filePath(sub));
    it->setData(kLevelRole, level);
  }
}

// ---------------------------------------------------------------- files

TFileListBox::TFileListBox(QWidget* parent) : QListWidget(parent) {
  setItemDelegate(new ListDelegate(this));
  setUniformItemSizes(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
}

void TFileListBox::SetDirectory(const QString& dir) {
  directory_ = dir;
  Update();
}

void TFileListBox::SetMask(const QString& mask) {
  mask_ = mask;
  Update();
}

void TFileListBox::Update() {
  clear();
  if (directory_.isEmpty()) return;
  QStringList patterns;
  for (QString p : mask_.split(';', Qt::SkipEmptyParts)) {
    p = p.trimmed();
    // "*.*" means every file, also one without a dot.
    patterns << (p == "*.*" ? QString("*") : p);
  }
  QDir dir(directory_);
  dir.setNameFilters(patterns);
  QIcon glyph = QFileIconProvider().icon(QFileIconProvider::File);
  for (const QString& name : dir.entryList(QDir::Files, QDir::Name | QDir::IgnoreCase)) {
    new QListWidgetItem(glyph, name, this);
  }
}

QString TFileListBox::FileName() const {
  QList<QListWidgetItem*> chosen = selectedItems();
  if (chosen.isEmpty()) return QString();
  return directory_ + (directory_.endsWith('/') ? "" : "/") + chosen.first()->text();
}

// ---------------------------------------------------------------- filter

TFilterComboBox::TFilterComboBox(QWidget* parent) : QComboBox(parent) {
  connect(this, &QComboBox::currentIndexChanged, this, [this] {
    if (file_list_) file_list_->SetMask(Mask());
  });
}

void TFilterComboBox::SetFilter(const QString& filter) {
  QStringList parts = filter.split('|');
  clear();
  for (int i = 0; i + 1 < parts.size(); i += 2) addItem(parts[i], parts[i + 1]);
  setCurrentIndex(count() > 0 ? 0 : -1);
}

QString TFilterComboBox::Mask() const { return currentIndex() >= 0 ? currentData().toString() : QString("*.*"); }

void TFilterComboBox::SetFileList(TFileListBox* list) {
  file_list_ = list;
  if (file_list_) file_list_->SetMask(Mask());
}

}  // namespace wolist
