#pragma once
// The newest record of a service log, for benchmarks that print what an operation recorded.

#include <map>
#include <string>

// The last whole record of the service log at path, its cells by column name (UTF-8); empty
// when the log holds none.
std::map<std::string, std::string> LastServiceRecord(const std::string& path);

// A cell of such a record, "-" when it is missing or empty.
std::string RecordCell(const std::map<std::string, std::string>& record, const std::string& name);
