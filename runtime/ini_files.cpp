#include "ini_files.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "file_channels.h"
#include "host_paths.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool EndsName(char c) { return IsSpace(c) || c == '='; }

// Reads a whole line, however long: the reader's pieces are joined until a
// line feed or the end of the data. False when nothing is left.
template <class Source>
bool ReadWholeLine(Source& source, std::string& line) {
  char chunk[morvane::kLineLimit + 1];
  line.clear();
  bool any = false;
  for (;;) {
    morvane::LineResult r = morvane::ReadLinePieces(source, chunk, morvane::kLineLimit);
    if (r.status == morvane::LineStatus::NoData || r.status == morvane::LineStatus::Failed) return any;
    any = true;
    // A carriage return that closed the previous piece belongs to this
    // line feed.
    if (r.status == morvane::LineStatus::Line && r.length == 0 && !line.empty() && line.back() == '\r') line.pop_back();
    line.append(chunk, r.length);
    if (r.status == morvane::LineStatus::Line) return true;
  }
}

// Pairs and sections gather in vectors, which grow geometrically, so that a
// file of any size is read in time linear in its size; each list is then
// made once, sized as adding its elements one by one by its own growth rule
// would have sized it (pairs in steps of 32, sections as the table sets).
struct GatheredSection {
  EngineString name;
  std::vector<IniPair> pairs;
};

// Moves the gathered elements into an empty list, reserving as adding them
// one by one would.
template <class T>
void FillList(GrowableArray<T>& list, std::vector<T>& gathered) {
  if (gathered.empty()) return;
  list.Reserve(static_cast<int64_t>(gathered.size()));
  for (T& element : gathered) new (list.data + list.count++) T(std::move(element));
  gathered.clear();
}

void AddSectionIfUsed(std::vector<IniSection>& sections, GatheredSection& current) {
  if (current.pairs.empty()) return;
  IniSection section;
  section.name = current.name;
  section.pairs.growthStep = 32;
  section.pairs.firstSize = 32;
  FillList(section.pairs, current.pairs);
  sections.push_back(std::move(section));
}

// One line of the file, applied to the section being gathered.
void ParseLine(const std::string& text, std::vector<IniSection>& sections, GatheredSection& current) {
  const char* p = text.c_str();
  while (IsSpace(*p)) ++p;
  if (*p == ';') return;
  if (*p == '[') {
    ++p;
    while (IsBlank(*p)) ++p;
    const char* end = p;
    while (*end && !EndsName(*end)) ++end;
    if (end > p && end[-1] == ']') --end;
    AddSectionIfUsed(sections, current);
    current.pairs.clear();
    // An empty name keeps the previous one.
    if (end > p) current.name = std::string(p, end).c_str();
    return;
  }
  const char* keyEnd = p;
  while (*keyEnd && !EndsName(*keyEnd)) ++keyEnd;
  if (!*keyEnd) return;
  const char* q = keyEnd;
  while (IsSpace(*q)) ++q;
  if (*q != '=') return;
  ++q;
  while (IsSpace(*q)) ++q;
  if (!*q) return;
  size_t valueLength = morvane::TrimmedLength(q, std::strlen(q));
  IniPair pair;
  pair.key = std::string(p, keyEnd).c_str();
  pair.value = std::string(q, valueLength).c_str();
  current.pairs.push_back(std::move(pair));
}

template <class Source>
void ParseSource(Source& source, GrowableArray<IniSection>& sections) {
  std::vector<IniSection> gathered;
  GatheredSection current;
  current.name = "";
  std::string line;
  while (ReadWholeLine(source, line)) ParseLine(line, gathered, current);
  AddSectionIfUsed(gathered, current);
  FillList(sections, gathered);
}

}  // namespace

void IniTable::Clear() {
  sections.Release();
  fileName = "";
  dirty = 0;
}

void IniTable::Parse(const char* data, size_t size) {
  Clear();
  sections.firstSize = 8;
  sections.growthStep = 16;
  morvane::MemoryLineSource source{data, size};
  ParseSource(source, sections);
}

void IniTable::Load(const char* name) {
  Clear();
  sections.firstSize = 8;
  sections.growthStep = 16;
  std::string resolved;
  if (name && morvane::ResolveMediaForReading(name, resolved))
    fileName = resolved.c_str();
  else
    fileName = name ? name : "";
  int fd = morvane::OpenFileForReading(fileName.CStr());
  if (fd < 0) return;
  morvane::FileLineSource source{fd};
  ParseSource(source, sections);
  morvane::CloseHostFile(fd);
}

void IniTable::Save() {
  if (!dirty || fileName.Length() == 0) return;
  std::string content;
  for (const IniSection& s : sections) {
    content += '[';
    content += s.name.CStr();
    content += "]\r\n";
    for (const IniPair& pair : s.pairs) {
      content += pair.key.CStr();
      content += '=';
      content += pair.value.CStr();
      content += "\r\n";
    }
  }
  // Write errors go unnoticed; the old file then stays as it was.
  morvane::ReplaceFileContents(fileName.CStr(), content.data(), content.size());
}

int IniTable::FindSection(const char* name) const {
  for (int i = 0; i < sections.Count(); ++i)
    if (morvane::CompareNoCase(sections[i].name.CStr(), name) == 0) return i;
  return -1;
}

EngineString IniTable::Lookup(const char* section, const char* key) const {
  int s = FindSection(section);
  if (s >= 0) {
    for (const IniPair& pair : sections[s].pairs)
      if (morvane::CompareNoCase(pair.key.CStr(), key) == 0) return pair.value;
  }
  return EngineString("NO_DATA");
}

namespace {

// Names as CompareNoCase sees them: ASCII letters folded to lower case.
std::string FoldedName(const char* name) {
  std::string folded(name);
  for (char& c : folded)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  return folded;
}

}  // namespace

IniSectionIndex::IniSectionIndex(const IniTable& table, const char* section) {
  for (const IniSection& s : table.sections) {
    if (morvane::CompareNoCase(s.name.CStr(), section) != 0) continue;
    values_.reserve(static_cast<size_t>(s.pairs.Count()));
    // The first pair of a key wins, as in a search from the start.
    for (const IniPair& pair : s.pairs) values_.emplace(FoldedName(pair.key.CStr()), &pair.value);
    break;  // later sections of the same name are never searched
  }
}

EngineString IniSectionIndex::Lookup(const char* key) const {
  const auto found = values_.find(FoldedName(key));
  return found == values_.end() ? EngineString("NO_DATA") : *found->second;
}

void IniTable::Write(const char* section, const char* key, const char* value) {
  int s = FindSection(section);
  if (!*key) {
    if (s < 0) return;
    int last = sections.Count() - 1;
    if (s != last) sections[s] = std::move(sections[last]);
    sections.Resize(last);
    dirty = 1;
    return;
  }
  if (s < 0) {
    IniSection added;
    added.name = section;
    s = sections.Add(std::move(added));
  }
  GrowableArray<IniPair>& pairs = sections[s].pairs;
  int found = -1;
  for (int i = 0; i < pairs.Count() && found < 0; ++i)
    if (morvane::CompareNoCase(pairs[i].key.CStr(), key) == 0) found = i;
  if (found < 0) {
    IniPair pair;
    pair.key = key;
    pair.value = value;
    pairs.Add(std::move(pair));
  } else if (*value) {
    pairs[found].value = value;
  } else {
    int last = pairs.Count() - 1;
    if (found != last) pairs[found] = std::move(pairs[last]);
    pairs.Resize(last);
  }
  dirty = 1;
}

void OpenIniFile(const EngineString& name) {
  if (GlobalIni.dirty) GlobalIni.Save();
  GlobalIni.Load(name.CStr());
}

EngineString ReadIniValue(const EngineString& section, const EngineString& key) {
  return GlobalIni.Lookup(section.CStr(), key.CStr());
}

void WriteIniValue(const EngineString& section, const EngineString& key, const EngineString& value) {
  GlobalIni.Write(section.CStr(), key.CStr(), value.CStr());
}
