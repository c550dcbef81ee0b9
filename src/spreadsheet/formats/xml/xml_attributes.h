// FindAttribute: an attribute of a start tag that an XmlHandler is given.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "spreadsheet/formats/xml/xml_reader.h"

namespace wolist::xl {

// The value of the attribute whose local name is `name`; nullopt without it.
inline std::optional<std::string_view> FindAttribute(const std::vector<XmlAttribute>& attributes,
                                                     std::string_view name) {
  for (const XmlAttribute& a : attributes)
    if (a.name == name) return a.value;
  return std::nullopt;
}

}  // namespace wolist::xl
