// Builds packed media archives for tests and fuzz seeds (the program itself
// only reads them): member streams packed by LzCodec in mode 1, a directory
// of {name length, name, offset, packed size} entries ended by a 0 byte, and
// the 7-byte trailer "ksT" + directory offset. Raw entries and raw streams
// let a test describe damaged archives too.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lz_codec.h"

class PackedArchiveWriter {
 public:
  using Bytes = std::vector<uint8_t>;

  struct Entry {
    std::string name;
    int64_t position = 0;  // where the stream lies in the file (raw entries: unused)
    int32_t packedSize = 0;
    bool raw = false;      // raw entries keep offset as given
    int32_t offset = 0;
  };

  static Bytes Pack(const Bytes& content) {
    auto codec = std::make_unique<LzCodec>();
    codec->mode = 1;
    codec->Encode(content.data(), static_cast<int32_t>(content.size()));
    return Bytes(codec->Output(), codec->Output() + codec->OutputLength());
  }

  // Bytes placed before the first member (to put members at chosen offsets).
  void AddPadding(size_t n, uint8_t value = 0xEE) { data_.insert(data_.end(), n, value); }

  // A member whose content is packed here.
  void AddMember(const std::string& name, const Bytes& content) { AddStream(name, Pack(content)); }
  void AddMember(const std::string& name, const std::string& content) {
    AddMember(name, Bytes(content.begin(), content.end()));
  }

  // A member whose stream is given as is (valid or not).
  void AddStream(const std::string& name, const Bytes& stream) {
    Entry e;
    e.name = name;
    e.position = static_cast<int64_t>(data_.size());
    e.packedSize = static_cast<int32_t>(stream.size());
    entries_.push_back(e);
    data_.insert(data_.end(), stream.begin(), stream.end());
  }

  // A directory entry with its fields exactly as given.
  void AddRawEntry(const std::string& name, int32_t offset, int32_t packedSize) {
    Entry e;
    e.name = name;
    e.raw = true;
    e.offset = offset;
    e.packedSize = packedSize;
    entries_.push_back(e);
  }

  // The archive file. With fromEnd the directory offset and the member
  // offsets count back from the end of the file. Without the terminator the
  // directory runs into the trailer.
  Bytes Build(bool fromEnd = false, bool terminate = true) const {
    size_t directorySize = terminate ? 1 : 0;
    for (const auto& e : entries_) directorySize += 1 + e.name.size() + 8;
    const int64_t directory = static_cast<int64_t>(data_.size());
    const int64_t fileSize = directory + static_cast<int64_t>(directorySize) + 7;
    Bytes out = data_;
    for (const auto& e : entries_) {
      out.push_back(static_cast<uint8_t>(e.name.size()));
      out.insert(out.end(), e.name.begin(), e.name.end());
      int32_t offset = e.raw ? e.offset : static_cast<int32_t>(fromEnd ? e.position - fileSize : e.position);
      PutInt32(out, offset);
      PutInt32(out, e.packedSize);
    }
    if (terminate) out.push_back(0);
    out.insert(out.end(), {'k', 's', 'T'});
    PutInt32(out, static_cast<int32_t>(fromEnd ? directory - fileSize : directory));
    return out;
  }

  const std::vector<Entry>& Entries() const { return entries_; }

 private:
  static void PutInt32(Bytes& out, int32_t value) {
    uint32_t v = static_cast<uint32_t>(value);
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(v >> (8 * k)));
  }

  Bytes data_;
  std::vector<Entry> entries_;
};
