// The engine's network commands: hosting and joining a session, players,
// text messages, the player queries and the machine's addresses.
//
// Every command works on the one session behind `Network` (net_session.h),
// writes its messages to the session's client socket and leaves all reading
// to the service thread. Player ids and ports cross as texts, read by their
// leading decimal number; failures give neutral values ("0", "-1", "",
// "NO_DATA", 0) and record no error. Waits poll every 20 ms, at most 250
// times; nothing pumps window messages. Commands run on the main thread.
#pragma once

#include "../runtime/engine_string.h"
#include "net_session.h"

// The leading parameters are accepted for the command set's sake and ignored.
double HostNetSession(double, double, double, double, const EngineString& port);
double JoinNetSession(double, double, double, const EngineString& host, const EngineString& port);
EngineString CreateNetPlayer(const EngineString& name);
double RemoveNetPlayer(const EngineString& id);
double SendNetMessage(const EngineString& from, const EngineString& to, const EngineString& text);
EngineString ReceiveNetMessage(const EngineString& id);
EngineString GetLastNetSender();
double CountNetPlayers();
EngineString GetNetPlayerId(double index);
EngineString GetNetPlayerName(const EngineString& id);
EngineString ListLocalAddresses();

// Sends a request (type, length and payload set by the caller) from this
// machine's query player and waits for the host's answer to it; on success
// the answer overwrites `message`.
bool SendNetRequest(NetSession* session, NetMessage& message);
