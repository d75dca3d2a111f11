#pragma once
// The QString of a UTF-8 std::string, as the windows show the texts of the settings, the records and the
// card road.
#include <QString>
#include <string>

inline QString Q(const std::string& s) {
    return QString::fromStdString(s);
}
