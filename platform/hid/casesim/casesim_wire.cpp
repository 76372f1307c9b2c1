/*
 * Turns casesim Requests and Replies into packets and back. Writer appends little-endian fields,
 * while Reader reads them against a bounded span and latches its first failure. The parsers
 * therefore call reads without checking each one, and accept a packet only when Finished confirms
 * every byte was used, rejecting short and over-long packets alike. The extent functions walk the
 * same layouts over just the start of a byte stream to tell how long the packet at the front is.
 * Each operation's body must be laid out identically in the encoder, the parser and the extent
 * function, or stream readers will split packets wrongly.
 */
#include "platform/hid/casesim/casesim_wire.h"

#include <algorithm>
#include <cstring>

namespace platform::casesim_wire {
namespace {

// Reads fields from a packet; every read checks the bytes that are left, and the first
// short read makes the reader fail for good.
class Reader {
 public:
  explicit Reader(std::span<const BYTE> bytes) : bytes_(bytes) {}

  bool Byte(BYTE& out) {
    if (!Need(1)) {
      return false;
    }
    out = bytes_[at_++];
    return true;
  }
  bool U16(WORD& out) {
    if (!Need(2)) {
      return false;
    }
    // Little-endian: the bytes 0x34, 0x12 give 0x1234.
    out = static_cast<WORD>(bytes_[at_] | (bytes_[at_ + 1] << 8));
    at_ += 2;
    return true;
  }
  bool U32(DWORD& out) {
    if (!Need(4)) {
      return false;
    }
    out = static_cast<DWORD>(bytes_[at_]) | static_cast<DWORD>(bytes_[at_ + 1]) << 8 |
          static_cast<DWORD>(bytes_[at_ + 2]) << 16 | static_cast<DWORD>(bytes_[at_ + 3]) << 24;
    at_ += 4;
    return true;
  }
  bool Raw(std::span<BYTE> out) {
    if (!Need(out.size())) {
      return false;
    }
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(at_), out.size(), out.begin());
    at_ += out.size();
    return true;
  }
  // A size over the limit fails the reader for good, just as a short read does.
  bool Text(std::size_t size, std::size_t limit, std::string& out) {
    if (size > limit || !Need(size)) {
      ok_ = false;
      return false;
    }
    out.assign(reinterpret_cast<const char*>(bytes_.data() + at_), size);
    at_ += size;
    return true;
  }
  bool ShortText(std::size_t limit, std::string& out) {
    WORD size = 0;
    return U16(size) && Text(size, limit, out);
  }
  bool LongText(std::size_t limit, std::string& out) {
    DWORD size = 0;
    return U32(size) && Text(size, limit, out);
  }
  // True when every read succeeded and nothing is left over.
  bool Finished() const { return ok_ && at_ == bytes_.size(); }

 private:
  // Comparing against the remaining count, rather than adding count to at_, cannot overflow even
  // for a size near 2^32 from a long text's length field. at_ never passes the span's size, so the
  // subtraction cannot wrap.
  bool Need(std::size_t count) {
    if (!ok_ || bytes_.size() - at_ < count) {
      ok_ = false;
      return false;
    }
    return true;
  }
  std::span<const BYTE> bytes_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

class Writer {
 public:
  void Byte(BYTE value) { bytes_.push_back(value); }
  void U16(WORD value) {
    Byte(static_cast<BYTE>(value));
    Byte(static_cast<BYTE>(value >> 8));
  }
  void U32(DWORD value) {
    for (int shift = 0; shift < 32; shift += 8) {
      Byte(static_cast<BYTE>(value >> shift));
    }
  }
  // Byte by byte: a resize and copy, or an insert of the span, make GCC warn of an overflow
  // that cannot happen (GCC 14 at -O2 and GCC 12 at -O3 respectively).
  void Raw(std::span<const BYTE> raw) {
    for (const BYTE byte : raw) {
      Byte(byte);
    }
  }
  // Text over the limit is cut, in bytes, before its size is written, so the size field always
  // matches the bytes that follow. The limit must fit in a WORD.
  void ShortText(std::string_view text, std::size_t limit) {
    text = text.substr(0, limit);
    U16(static_cast<WORD>(text.size()));
    Raw({reinterpret_cast<const BYTE*>(text.data()), text.size()});
  }
  void LongText(std::string_view text, std::size_t limit) {
    text = text.substr(0, limit);
    U32(static_cast<DWORD>(text.size()));
    Raw({reinterpret_cast<const BYTE*>(text.data()), text.size()});
  }
  std::vector<BYTE> Take() { return std::move(bytes_); }

 private:
  std::vector<BYTE> bytes_;
};

// Room for a long text in a reply: the packet less its header and the text's size field.
constexpr std::size_t kMaxLongText = kMaxPacket - 16;

}  // namespace

// Accepts ops 0x01 to 0x07 and 0x20 to 0x2A. A byte in the gap, such as 0x10, or past the last op
// is rejected. New ops must fall inside a range or widen one here.
bool IsKnownOp(BYTE op) {
  return (op >= static_cast<BYTE>(Op::Enumerate) && op <= static_cast<BYTE>(Op::Flush)) ||
         (op >= static_cast<BYTE>(Op::Press) && op <= static_cast<BYTE>(Op::Quit));
}

// Ops without a body encode as just the two header bytes. For example, Open with path "abc" gives
// 01 02 03 00 'a' 'b' 'c', which is 7 bytes.
std::vector<BYTE> EncodeRequest(const Request& request) {
  Writer out;
  out.Byte(kVersion);
  out.Byte(static_cast<BYTE>(request.op));
  switch (request.op) {
    case Op::Open:
      out.ShortText(request.path, kMaxPath);
      break;
    case Op::SetFeature:
    case Op::GetFeature:
      out.Raw(request.report);
      break;
    case Op::RefuseSetFeatures:
    case Op::StaySilent:
      out.U32(request.count);
      break;
    case Op::SetIdentification:
      out.Raw(request.identification);
      break;
    default:
      break;
  }
  return out.Take();
}

std::optional<Request> ParseRequest(std::span<const BYTE> packet) {
  // Oversized packets are dropped before any reading starts.
  if (packet.size() > kMaxPacket) {
    return std::nullopt;
  }
  Reader in(packet);
  BYTE version = 0;
  BYTE op = 0;
  if (!in.Byte(version) || version != kVersion || !in.Byte(op) || !IsKnownOp(op)) {
    return std::nullopt;
  }
  Request request;
  request.op = static_cast<Op>(op);
  switch (request.op) {
    case Op::Open:
      // The results of these reads are not checked here. A failure leaves the reader failed, and
      // Finished then rejects the packet.
      in.ShortText(kMaxPath, request.path);
      break;
    case Op::SetFeature:
    case Op::GetFeature:
      in.Raw(request.report);
      break;
    case Op::RefuseSetFeatures:
    case Op::StaySilent:
      in.U32(request.count);
      break;
    case Op::SetIdentification:
      in.Raw(request.identification);
      break;
    default:
      break;
  }
  if (!in.Finished()) {
    return std::nullopt;
  }
  return request;
}

std::vector<BYTE> EncodeReply(Op op, const Reply& reply) {
  Writer out;
  out.Byte(kVersion);
  out.Byte(static_cast<BYTE>(op));
  out.Byte(reply.done ? 1 : 0);
  // A refused reply is the three header bytes with no body, whatever the op.
  if (!reply.done) {
    return out.Take();
  }
  switch (op) {
    case Op::Enumerate: {
      // Only the first kMaxPaths paths are sent, and the count field says how many.
      const std::size_t count = std::min(reply.paths.size(), kMaxPaths);
      out.U16(static_cast<WORD>(count));
      for (std::size_t i = 0; i < count; ++i) {
        out.ShortText(reply.paths[i], kMaxPath);
      }
      break;
    }
    case Op::Attributes:
      out.U16(reply.attributes.vendor_id);
      out.U16(reply.attributes.product_id);
      out.U16(reply.attributes.version);
      break;
    case Op::GetFeature:
      out.Raw(reply.report);
      break;
    case Op::Status:
    case Op::Log:
      out.LongText(reply.text, kMaxLongText);
      break;
    default:
      break;
  }
  return out.Take();
}

std::optional<Reply> ParseReply(Op op, std::span<const BYTE> packet) {
  if (packet.size() > kMaxPacket) {
    return std::nullopt;
  }
  Reader in(packet);
  BYTE version = 0;
  BYTE echoed = 0;
  BYTE done = 0;
  if (!in.Byte(version) || version != kVersion || !in.Byte(echoed) ||
      echoed != static_cast<BYTE>(op) || !in.Byte(done) || done > 1) {
    return std::nullopt;
  }
  Reply reply;
  reply.done = done == 1;
  if (reply.done) {
    switch (op) {
      case Op::Enumerate: {
        WORD count = 0;
        if (in.U16(count) && count <= kMaxPaths) {
          for (WORD i = 0; i < count; ++i) {
            std::string path;
            // A short or over-limit path stops the loop with the reader failed, so Finished
            // rejects the reply.
            if (!in.ShortText(kMaxPath, path)) {
              break;
            }
            reply.paths.push_back(std::move(path));
          }
        } else {
          return std::nullopt;
        }
        break;
      }
      case Op::Attributes:
        in.U16(reply.attributes.vendor_id);
        in.U16(reply.attributes.product_id);
        in.U16(reply.attributes.version);
        break;
      case Op::GetFeature:
        in.Raw(reply.report);
        break;
      case Op::Status:
      case Op::Log:
        in.LongText(kMaxLongText, reply.text);
        break;
      default:
        break;
    }
  }
  if (!in.Finished()) {
    return std::nullopt;
  }
  return reply;
}

namespace {

// How far a packet reaches, told from the bytes there are. known: the packet is size bytes
// long; otherwise its first size bytes (more than there are) are needed to tell.
struct Extent {
  bool known = false;
  std::size_t size = 0;
};

// Walks the length fields of a head: Need(n) is false (with the extent to read up to) while
// fewer than n bytes are there.
class ExtentWalk {
 public:
  explicit ExtentWalk(std::span<const BYTE> head) : head_(head) {}
  // When the head is too short, this records the size to read up to, which the extent functions
  // then return.
  bool Need(std::size_t size) {
    if (head_.size() >= size) {
      return true;
    }
    missing_ = Extent{false, size};
    return false;
  }
  // At, U16 and U32 do no bounds checks, so every offset they read must be covered by an earlier
  // Need.
  BYTE At(std::size_t at) const { return head_[at]; }
  WORD U16(std::size_t at) const { return static_cast<WORD>(head_[at] | (head_[at + 1] << 8)); }
  DWORD U32(std::size_t at) const {
    return static_cast<DWORD>(head_[at]) | static_cast<DWORD>(head_[at + 1]) << 8 |
           static_cast<DWORD>(head_[at + 2]) << 16 | static_cast<DWORD>(head_[at + 3]) << 24;
  }
  Extent missing() const { return missing_; }

 private:
  std::span<const BYTE> head_;
  Extent missing_;
};

constexpr std::size_t kReportSize = kFeatureReportSize;

std::optional<Extent> RequestExtent(std::span<const BYTE> head) {
  // Each header byte is checked as soon as it is there.
  if ((!head.empty() && head[0] != kVersion) || (head.size() > 1 && !IsKnownOp(head[1]))) {
    return std::nullopt;
  }
  ExtentWalk walk(head);
  if (!walk.Need(2)) {
    return walk.missing();
  }
  std::size_t size = 2;
  switch (static_cast<Op>(walk.At(1))) {
    case Op::Open: {
      // With only {01, 02, 03} present, Need(4) fails and the extent is {false, 4}. With all 7
      // bytes of path "abc", it is {true, 4 + 3}.
      if (!walk.Need(4)) {
        return walk.missing();
      }
      const WORD length = walk.U16(2);
      if (length > kMaxPath) {
        return std::nullopt;
      }
      size = 4 + length;
      break;
    }
    case Op::SetFeature:
    case Op::GetFeature:
      size += kReportSize;
      break;
    case Op::RefuseSetFeatures:
    case Op::StaySilent:
      size += 4;
      break;
    case Op::SetIdentification:
      size += kIdentificationSize;
      break;
    // Ops without a body are the two header bytes alone.
    default:
      break;
  }
  return Extent{true, size};
}

std::optional<Extent> ReplyExtent(Op op, std::span<const BYTE> head) {
  if ((!head.empty() && head[0] != kVersion) ||
      (head.size() > 1 && head[1] != static_cast<BYTE>(op)) || (head.size() > 2 && head[2] > 1)) {
    return std::nullopt;
  }
  ExtentWalk walk(head);
  if (!walk.Need(3)) {
    return walk.missing();
  }
  // A refused reply is always three bytes long.
  if (walk.At(2) == 0) {
    return Extent{true, 3};
  }
  switch (op) {
    case Op::Enumerate: {
      if (!walk.Need(5)) {
        return walk.missing();
      }
      const WORD count = walk.U16(3);
      if (count > kMaxPaths) {
        return std::nullopt;
      }
      std::size_t at = 5;
      // Each path's length field must be present before the walk can step past it. With two paths,
      // the first 5 bytes long, the walk needs 7 bytes, then 14, and ends at 14 plus the second
      // length.
      for (WORD i = 0; i < count; ++i) {
        if (!walk.Need(at + 2)) {
          return walk.missing();
        }
        const WORD length = walk.U16(at);
        if (length > kMaxPath) {
          return std::nullopt;
        }
        at += 2 + length;
      }
      return Extent{true, at};
    }
    case Op::Attributes:
      // Three 16-bit attribute fields follow the header.
      return Extent{true, 3 + 6};
    case Op::GetFeature:
      return Extent{true, 3 + kReportSize};
    case Op::Status:
    case Op::Log: {
      if (!walk.Need(7)) {
        return walk.missing();
      }
      const DWORD length = walk.U32(3);
      if (length > kMaxLongText) {
        return std::nullopt;
      }
      return Extent{true, 7 + static_cast<std::size_t>(length)};
    }
    default:
      return Extent{true, 3};
  }
}

// The extent functions look at as many of the bytes as they need.
std::optional<std::size_t> LengthOf(const std::optional<Extent>& extent, std::size_t available) {
  // An extent over kMaxPacket counts as malformed, since no packet can be that long.
  if (!extent || extent->size > kMaxPacket) {
    return std::nullopt;
  }
  // Zero asks for more bytes, both when the size is not yet known and when it is known but not all
  // there. For example, Extent{true, 7} gives 0 over 5 bytes and 7 over 9 bytes.
  return extent->known && extent->size <= available ? extent->size : 0;
}

}  // namespace

std::optional<std::size_t> RequestLengthAtFront(std::span<const BYTE> bytes) {
  return LengthOf(RequestExtent(bytes), bytes.size());
}

std::optional<std::size_t> ReplyLengthAtFront(Op op, std::span<const BYTE> bytes) {
  return LengthOf(ReplyExtent(op, bytes), bytes.size());
}

}  // namespace platform::casesim_wire
