/*
 * Implements the network commands on the shared session by handing work to the service thread and
 * waiting on what it fills in. Host and join replace the session's sockets and start the thread.
 * New players are put on the local list with an unregistered id, and the command then polls under
 * the session lock until the thread writes in the id the host gave. Queries go out from a hidden
 * query player, made on first use, and take their answer from the session's replies queue.
 */
#include "net_commands.h"

#include <cstring>
#include <string>
#include <vector>

#include "../runtime/numbers.h"

namespace {

// Together with the limit this bounds each wait at 250 × 20 ms, about five seconds.
constexpr int kPollIntervalMs = 20;
constexpr int kPollLimit = 250;
constexpr size_t kAddressTextLimit = 4096;

// Zero, negative and non-numeric texts (NaN fails the test) fall back to the default port; 65537
// masks to 1, and 65536 masks to 0 and so also gets the default.
uint16_t PortArgument(const EngineString& text) {
  double value = TextToNumber(text.CStr());
  if (!(value > 0)) return kDefaultNetPort;
  uint16_t port = static_cast<uint16_t>(morvane::ToInt64(value) & 0xFFFF);
  // A value that wraps to 0 names no port to host or join on.
  return port ? port : kDefaultNetPort;
}

int32_t IdArgument(const EngineString& text) { return morvane::ToInt(TextToNumber(text.CStr())); }

// Appends a local player and waits for the host to give it an id. On time-out
// the player is marked given up (the service thread drops it) and -1 is
// returned.
int32_t CreatePlayerAndWait(NetSession* s, const char* name, uint8_t internal) {
  // The record belongs to the list once appended; after a give-up the service thread unlinks and
  // deletes it, so no caller frees it.
  auto* p = new NetPlayer;
  p->socket = kNoSocket;
  p->id = kNetIdUnregistered;
  p->internal = internal;
  p->reserved = 0;
  p->SetName(name);
  {
    NetLockGuard g(s->lock);
    s->localPlayers.Append(p);
  }
  for (int poll = 0; poll < kPollLimit; ++poll) {
    {
      // The id is read under the lock because the service thread writes it there.
      NetLockGuard g(s->lock);
      if (p->id >= 0) return p->id;
    }
    SleepMs(kPollIntervalMs);
  }
  // One last look after the final sleep, so an id that arrived during it is still taken.
  NetLockGuard g(s->lock);
  if (p->id >= 0) return p->id;
  // Once the lock is released the thread may delete the record, so nothing here touches `p` again.
  p->id = kNetIdGivenUp;
  return -1;
}

bool OpenClientAndConnect(NetSession* s, const NetAddress& address) {
  if (ConnectSocket(s->clientSocket, address)) return true;
  // The socket is cleared as well as closed, so a later StopNetSession does not close it a second
  // time.
  CloseSocket(s->clientSocket);
  s->clientSocket = kNoSocket;
  return false;
}

}  // namespace

bool SendNetRequest(NetSession* s, NetMessage& message) {
  if (!s) return false;
  // A reset sets the id back to -1, so each session makes its own query player; it is flagged
  // internal, which keeps it out of the host's player count and index.
  if (s->queryPlayerId < 0) {
    int32_t id = CreatePlayerAndWait(s, "", 1);
    if (id < 0) return false;
    s->queryPlayerId = id;
  }
  message.sender = s->queryPlayerId;
  message.recipient = kNetHostId;
  {
    NetLockGuard g(s->lock);
    // Clearing before the send means only answers that arrive after this request can be matched.
    s->replies.FreeAll();
  }
  WriteNetMessage(s->clientSocket, message);
  for (int poll = 0; poll < kPollLimit; ++poll) {
    {
      NetLockGuard g(s->lock);
      // Only an answer of this request's type, addressed to this machine's
      // query player, answers it; a late answer to an earlier request is
      // thrown away rather than taken for this one.
      while (NetMessageNode* node = s->replies.TakeHead()) {
        bool matches = node->message.type == message.type && node->message.recipient == s->queryPlayerId;
        if (matches) message = node->message;
        delete node;
        if (matches) return true;
      }
    }
    SleepMs(kPollIntervalMs);
  }
  return false;
}

// The host also connects to its own listen socket through the client socket, so its players
// register and query like those of any joined machine.
double HostNetSession(double, double, double, double, const EngineString& portText) {
  NetSession* s = Network;
  if (!s) return 0;
  uint16_t port = PortArgument(portText);
  // The running thread is stopped before its sockets are replaced; the reset also clears both
  // player lists.
  StopNetSession(s);
  ResetNetSession(s);
  s->listenSocket = OpenSocket(port, s->connectionType);
  if (s->listenSocket == kNoSocket) return 0;
  if (!ListenOnSocket(s->listenSocket)) {
    CloseSocket(s->listenSocket);
    s->listenSocket = kNoSocket;
    return 0;
  }
  s->clientSocket = OpenSocket(0, s->connectionType);
  if (s->clientSocket == kNoSocket) return 0;
  NetAddress address;
  if (!LocalAddress(s->clientSocket, address)) {
    CloseSocket(s->clientSocket);
    s->clientSocket = kNoSocket;
    return 0;
  }
  SetAddressPort(address, port);
  if (!OpenClientAndConnect(s, address)) return 0;
  return morvane::Truth(StartNetService(s));
}

// An empty host joins this machine's own address. The join counts only once the host has answered
// a join check; otherwise the session is stopped again.
double JoinNetSession(double, double, double, const EngineString& host, const EngineString& portText) {
  NetSession* s = Network;
  if (!s) return 0;
  uint16_t port = PortArgument(portText);
  StopNetSession(s);
  ResetNetSession(s);
  s->clientSocket = OpenSocket(0, s->connectionType);
  if (s->clientSocket == kNoSocket) return 0;
  NetAddress address;
  bool found = host.length ? ResolveAddress(host.CStr(), address) : LocalAddress(s->clientSocket, address);
  if (!found) {
    CloseSocket(s->clientSocket);
    s->clientSocket = kNoSocket;
    return 0;
  }
  SetAddressPort(address, port);
  if (!OpenClientAndConnect(s, address)) return 0;
  if (!StartNetService(s)) return 0;
  NetMessage check;
  check.type = NetMsgJoinCheck;
  check.length = 0;
  if (SendNetRequest(s, check)) return 1;
  StopNetSession(s);
  return 0;
}

EngineString CreateNetPlayer(const EngineString& name) {
  NetSession* s = Network;
  // Without a session the id is "-1".
  if (!s) return EngineString(-1.0);
  // Names longer than a player record holds are cut to 127 characters.
  return EngineString(static_cast<double>(CreatePlayerAndWait(s, name.CStr(), 0)));
}

double RemoveNetPlayer(const EngineString& idText) {
  NetSession* s = Network;
  int32_t id = IdArgument(idText);
  // Returns 1 whether or not a leave was sent; the leave goes only to the host.
  if (!s || id < 0) return 1;
  SendLeave(s, id);
  return 1;
}

double SendNetMessage(const EngineString& fromText, const EngineString& toText, const EngineString& text) {
  NetSession* s = Network;
  if (!s) return 0;
  int32_t from = IdArgument(fromText);
  int32_t to = IdArgument(toText);
  // Id 0, which is also what a non-numeric text reads as, addresses every player.
  if (to == 0) to = kNetAllPlayers;
  NetMessage m;
  m.type = NetMsgText;
  // A text longer than one message carries is cut to its first 1024 bytes.
  size_t n = text.length;
  if (n > static_cast<size_t>(kNetMaxPayload)) n = kNetMaxPayload;
  std::memcpy(m.payload, text.CStr(), n);
  m.length = static_cast<int32_t>(n);
  m.recipient = to;
  m.sender = from;
  return morvane::Truth(WriteNetMessage(s->clientSocket, m));
}

EngineString ReceiveNetMessage(const EngineString& idText) {
  NetSession* s = Network;
  if (!s) return EngineString();
  int32_t id = IdArgument(idText);
  NetMessageNode* node = nullptr;
  {
    NetLockGuard g(s->lock);
    // Only this machine's players are searched, and each call takes that player's oldest message;
    // an unknown id gives an empty text.
    for (NetPlayer* p = s->localPlayers.head; p; p = p->next) {
      if (p->id == id) {
        node = p->messages.TakeHead();
        break;
      }
    }
  }
  if (!node) return EngineString();
  // The sender is updated only when a message was actually taken.
  LastNetSender = node->message.sender;
  // Decoding put a terminator after the payload, so the text ends there or at an earlier zero
  // byte.
  EngineString text(node->message.payload);
  delete node;
  return text;
}

EngineString GetLastNetSender() { return EngineString(static_cast<int>(LastNetSender)); }

double CountNetPlayers() {
  NetMessage m;
  m.type = NetMsgPlayerCount;
  m.length = 0;
  if (!SendNetRequest(Network, m)) return 0;
  // The host counts only players that are not internal, so query players are left out.
  return ReadPayloadInt(m);
}

EngineString GetNetPlayerId(double index) {
  NetMessage m;
  m.type = NetMsgPlayerIdAt;
  // The index counts from 0 over non-internal players; a negative or out-of-range index gets id 0.
  WritePayloadInt(m, morvane::ToInt(index));
  if (!SendNetRequest(Network, m)) return EngineString(0.0);
  return EngineString(static_cast<double>(ReadPayloadInt(m)));
}

EngineString GetNetPlayerName(const EngineString& idText) {
  NetMessage m;
  m.type = NetMsgPlayerName;
  WritePayloadInt(m, IdArgument(idText));
  // An unknown id or an empty name also ends here, because the host sends no answer and the
  // request waits until the poll limit runs out.
  if (!SendNetRequest(Network, m)) return EngineString("NO_DATA");
  return EngineString(m.payload);
}

EngineString ListLocalAddresses() {
  NetSession* s = Network;
  if (!s) return EngineString();
  // Listing the addresses ends any hosted or joined session, since the session is stopped and
  // reset first.
  StopNetSession(s);
  ResetNetSession(s);
  NetSocket socket = OpenSocket(kDefaultNetPort, s->connectionType);
  if (socket == kNoSocket) return EngineString();
  std::vector<NetAddress> addresses;
  AllLocalAddresses(socket, addresses);
  CloseSocket(socket);
  std::string text;
  for (size_t i = 0; i < addresses.size(); ++i) {
    text += AddressText(addresses[i]);
    if (i + 1 < addresses.size()) text += '|';
    // The size is checked after each append, so the list stops once fewer than 32 characters are
    // left below 4096.
    if (text.size() + 32 > kAddressTextLimit) break;
  }
  return EngineString(text.c_str());
}
