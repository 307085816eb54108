// INI files: sections of key=value pairs, one file open at a time.
//
// The global table holds the open file; a program reads values by section
// and key (names compared without regard to ASCII case, values kept as they
// are), sets and removes them, and the table is written back when it has
// changed, at the next OpenIniFile and at program exit. Writing replaces the
// whole file through a temporary file beside it, so a failed write keeps the
// old content. Files are read through the packed media lookup.
//
// Read format, line by line: leading blanks, tabs, CR and LF are skipped;
// ';' starts a comment; "[name]" starts a section (the name ends at a blank,
// tab or '=', a closing ']' at its end is dropped, an empty name repeats the
// previous one); "key = value" is a pair (the key ends at a blank, tab or
// '='; a line without '=' or with an empty value is ignored; the value loses
// its trailing bytes that read as signed 8-bit values are 31 or less).
// Pairs before the first header belong to a section with an empty name, and
// sections that received no pair are dropped. Lines may be of any length.
// Written format: "[name]" and "key=value" lines ending in CR LF.
//
// Nothing here records an error or ends the program. Relies on
// GrowableArray, EngineString, file_channels.h (the line reader) and
// host_paths.h.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>

#include "engine_string.h"
#include "growable_array.h"

struct IniPair {
  EngineString key;
  EngineString value;
};

struct IniSection {
  EngineString name;
  GrowableArray<IniPair> pairs;
};

class IniTable {
 public:
  IniTable() = default;
  IniTable(const IniTable&) = delete;
  IniTable& operator=(const IniTable&) = delete;
  // The table is written back when it is dirty and named.
  ~IniTable() { Save(); }

  // Empties the table, then reads the named file (the resolved name becomes
  // the table's file name; a file that cannot be opened leaves it empty).
  void Load(const char* name);
  // Parses the bytes of an INI file into the (emptied) table.
  void Parse(const char* data, size_t size);
  // Writes the table to its file when dirty and named; dirty stays as it was.
  void Save();
  // The value of the first matching key in the first matching section, or
  // "NO_DATA".
  EngineString Lookup(const char* section, const char* key) const;
  // Sets (non-empty value), adds, or removes (empty value) a pair; with an
  // empty key removes the whole section.
  void Write(const char* section, const char* key, const char* value);
  void Clear();
  // Makes the pair list hold at least the needed count, by its growth rule.
  static void GrowList(GrowableArray<IniPair>& list, int needed) { list.Reserve(needed); }

  GrowableArray<IniSection> sections;
  EngineString fileName;
  unsigned char dirty = 0;

 private:
  int FindSection(const char* name) const;
};

// One section of a table, indexed once for a reader that looks up many of
// its keys: Lookup answers what IniTable::Lookup answers for that section
// and key (names without regard to case, the first match of the first
// section of that name, "NO_DATA" for none), without searching the pairs.
// The index refers to the table's pairs, so the table must not change while
// the index is in use.
class IniSectionIndex {
 public:
  IniSectionIndex(const IniTable& table, const char* section);
  EngineString Lookup(const char* key) const;

 private:
  std::unordered_map<std::string, const EngineString*> values_;
};

// Defined with the runtime's other static tables.
extern IniTable GlobalIni;

// Writes the open table back when dirty, then loads the named file (even the
// one already open).
void OpenIniFile(const EngineString& name);
EngineString ReadIniValue(const EngineString& section, const EngineString& key);
void WriteIniValue(const EngineString& section, const EngineString& key, const EngineString& value);
