#pragma once
// The name of an XML export file: ".xml" is appended unless the name ends in "xml" (any case, with or
// without a point before it).
#include <string>

std::string WithXmlExtension(const std::string& name);
