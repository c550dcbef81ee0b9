// Message boxes that record what they would show (Qt tests).
#pragma once

#include <QString>
#include <vector>

#include "qt/application.h"

namespace wolist::test {

struct ShownBox {
  QString kind;  // "warning", "message" or "error"
  QString text;
  QString detail = {};  // a warning's informative text
  bool operator==(const ShownBox&) const = default;
};

class RecordingBoxes : public Boxes {
 public:
  void Warning(QWidget*, const QString& text, const QString& detail) override {
    shown.push_back({"warning", text, detail});
  }
  void Message(QWidget*, const QString& text) override { shown.push_back({"message", text}); }
  void Error(QWidget*, const QString& text) override { shown.push_back({"error", text}); }
  std::vector<ShownBox> shown;
};

inline void PrintTo(const ShownBox& b, std::ostream* os) {
  *os << b.kind.toStdString() << ": " << b.text.toStdString();
  if (!b.detail.isEmpty()) *os << " (" << b.detail.toStdString() << ")";
}

}  // namespace wolist::test
