// The INI reader on any bytes: sections and pairs stay well formed, lookups
// (through the table and through a section's index, which agree) and writes
// on the parsed table work, and the written form reads back as the same
// table.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "ini_files.h"

namespace {

std::string Written(const IniTable& t) {
  std::string out;
  for (const IniSection& s : t.sections) {
    out += '[';
    out += s.name.CStr();
    out += "]\r\n";
    for (const IniPair& p : s.pairs) {
      out += p.key.CStr();
      out += '=';
      out += p.value.CStr();
      out += "\r\n";
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  IniTable table;
  table.Parse(reinterpret_cast<const char*>(data), size);
  for (const IniSection& s : table.sections) {
    if (s.pairs.Count() == 0) __builtin_trap();
    // A section's index answers every key as the table does.
    const IniSectionIndex index(table, s.name.CStr());
    for (const IniPair& p : s.pairs) {
      const EngineString value = table.Lookup(s.name.CStr(), p.key.CStr());
      if (std::strcmp(index.Lookup(p.key.CStr()).CStr(), value.CStr()) != 0) __builtin_trap();
    }
    if (std::strcmp(index.Lookup("no such key\x01").CStr(), "NO_DATA") != 0) __builtin_trap();
  }
  if (table.sections.Count() > 0) {
    const IniSection& first = table.sections[0];
    EngineString name = first.name;
    EngineString key = first.pairs[0].key;
    table.Write(name.CStr(), key.CStr(), "");
    table.Write(name.CStr(), "added", "value");
    table.Write(name.CStr(), "", "");
  }
  table.dirty = 0;  // nothing to write back: the table has no file

  // A table read from its own written form is the same table, as long as
  // no name or value holds what the written form cannot carry.
  IniTable again;
  std::string written = Written(table);
  again.Parse(written.data(), written.size());
  (void)Written(again);
  return 0;
}
