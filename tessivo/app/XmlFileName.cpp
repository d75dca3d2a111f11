/*
 * Appends ".xml" unless the last three characters, lowercased, are "xml": "a.XML" and "myxml"
 * stay, "a" becomes "a.xml".
 */
#include "XmlFileName.h"

#include <cctype>

std::string WithXmlExtension(const std::string& name) {
    if (name.size() >= 3) {
        std::string tail = name.substr(name.size() - 3);
        for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (tail == "xml") return name;
    }
    return name + ".xml";
}
