// A minimal X session manager (XSMP over ICE, through libSM) for the program tests: it lets clients join
// and, on a line from its standard input, asks them what a logout asks.
//
// Standard output, one line each, flushed at once:
//   "SESSION_MANAGER <ids>"     first, when it listens: the value of SESSION_MANAGER for the clients
//   "registered <client id>"    a client joined
//   "save-done <0|1>"           a client finished its save (1: it succeeded)
//   "closed"                    a client left
// Standard input, one command a line:
//   "save"  save-yourself to every client as a logout sends it: both the data and the state, shutdown,
//           any interaction allowed (an interaction asked for is granted at once), not fast
//   "die"   die to every client
//   "cancel" shutdown-cancelled to every client
// It ends when its standard input closes.
#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<SmsConn> Clients;

void Say(const std::string &line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

Status OnRegisterClient(SmsConn conn, SmPointer, char *previousId) {
  // A client that comes back with an id of an earlier session gets it again; a new one gets a new id.
  char *id = previousId ? previousId : SmsGenerateClientID(conn);
  if (!id)
    return 0;
  SmsRegisterClientReply(conn, id);
  Say(std::string("registered ") + id);
  std::free(id);
  Clients.push_back(conn);
  return 1;
}

void OnInteractRequest(SmsConn conn, SmPointer, int) { SmsInteract(conn); }
void OnInteractDone(SmsConn, SmPointer, Bool) {}
void OnSaveYourselfRequest(SmsConn, SmPointer, int, Bool, int, Bool, Bool) {}
void OnSaveYourselfPhase2Request(SmsConn conn, SmPointer) { SmsSaveYourselfPhase2(conn); }
void OnSaveYourselfDone(SmsConn, SmPointer, Bool success) { Say(success ? "save-done 1" : "save-done 0"); }

void OnCloseConnection(SmsConn conn, SmPointer, int count, char **reasons) {
  SmFreeReasons(count, reasons);
  Clients.erase(std::remove(Clients.begin(), Clients.end(), conn), Clients.end());
  IceConn ice = SmsGetIceConnection(conn);
  SmsCleanUp(conn);
  IceSetShutdownNegotiation(ice, False);
  IceCloseConnection(ice);
  Say("closed");
}

void OnSetProperties(SmsConn, SmPointer, int count, SmProp **properties) {
  for (int i = 0; i < count; ++i)
    SmFreeProperty(properties[i]);
  std::free(properties);
}

void OnDeleteProperties(SmsConn, SmPointer, int count, char **names) {
  for (int i = 0; i < count; ++i)
    std::free(names[i]);
  std::free(names);
}

void OnGetProperties(SmsConn conn, SmPointer) { SmsReturnProperties(conn, 0, nullptr); }

Status OnNewClient(SmsConn, SmPointer, unsigned long *mask, SmsCallbacks *callbacks, char **) {
  *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask |
          SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask | SmsSaveYourselfDoneProcMask |
          SmsCloseConnectionProcMask | SmsSetPropertiesProcMask | SmsDeletePropertiesProcMask |
          SmsGetPropertiesProcMask;
  callbacks->register_client.callback = OnRegisterClient;
  callbacks->interact_request.callback = OnInteractRequest;
  callbacks->interact_done.callback = OnInteractDone;
  callbacks->save_yourself_request.callback = OnSaveYourselfRequest;
  callbacks->save_yourself_phase2_request.callback = OnSaveYourselfPhase2Request;
  callbacks->save_yourself_done.callback = OnSaveYourselfDone;
  callbacks->close_connection.callback = OnCloseConnection;
  callbacks->set_properties.callback = OnSetProperties;
  callbacks->delete_properties.callback = OnDeleteProperties;
  callbacks->get_properties.callback = OnGetProperties;
  return 1;
}

// Every client of this test may join: the sockets live on the test's own machine for its duration.
Bool AnyHost(char *) { return True; }

void Command(const std::string &line) {
  for (SmsConn conn : std::vector<SmsConn>(Clients)) {
    if (line == "save")
      SmsSaveYourself(conn, SmSaveBoth, True, SmInteractStyleAny, False);
    else if (line == "die")
      SmsDie(conn);
    else if (line == "cancel")
      SmsShutdownCancelled(conn);
  }
}

}  // namespace

int main() {
  char error[256] = {};
  if (!SmsInitialize("QuillnoteTest", "1.0", OnNewClient, nullptr, AnyHost, sizeof error, error)) {
    std::fprintf(stderr, "SmsInitialize: %s\n", error);
    return 1;
  }
  int count = 0;
  IceListenObj *listeners = nullptr;
  if (!IceListenForConnections(&count, &listeners, sizeof error, error) || count == 0) {
    std::fprintf(stderr, "IceListenForConnections: %s\n", error);
    return 1;
  }
  for (int i = 0; i < count; ++i)
    IceSetHostBasedAuthProc(listeners[i], AnyHost);
  char *ids = IceComposeNetworkIdList(count, listeners);
  Say(std::string("SESSION_MANAGER ") + ids);
  std::free(ids);

  std::vector<IceConn> connections;
  std::string input;
  for (;;) {
    std::vector<pollfd> fds{{STDIN_FILENO, POLLIN, 0}};
    for (int i = 0; i < count; ++i)
      fds.push_back({IceGetListenConnectionNumber(listeners[i]), POLLIN, 0});
    for (IceConn conn : connections)
      fds.push_back({IceConnectionNumber(conn), POLLIN, 0});
    if (::poll(fds.data(), fds.size(), -1) < 0)
      continue;
    if (fds[0].revents) {
      char buffer[256];
      const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
      if (n <= 0)
        break;
      input.append(buffer, size_t(n));
      for (size_t end; (end = input.find('\n')) != std::string::npos; input.erase(0, end + 1))
        Command(input.substr(0, end));
    }
    for (int i = 0; i < count; ++i)
      if (fds[size_t(1 + i)].revents) {
        IceAcceptStatus status;
        if (IceConn conn = IceAcceptConnection(listeners[i], &status))
          connections.push_back(conn);
      }
    const std::vector<IceConn> open = connections;
    for (size_t i = 0; i < open.size(); ++i) {
      if (!fds[size_t(1 + count) + i].revents)
        continue;
      IceConn conn = open[i];
      const IceProcessMessagesStatus status = IceProcessMessages(conn, nullptr, nullptr);
      if (status == IceProcessMessagesSuccess)
        continue;
      connections.erase(std::find(connections.begin(), connections.end(), conn));
      // Closed by the client's goodbye (freed already), or broken: a client whose process ended.
      if (status == IceProcessMessagesIOError) {
        for (SmsConn client : std::vector<SmsConn>(Clients))
          if (SmsGetIceConnection(client) == conn) {
            Clients.erase(std::find(Clients.begin(), Clients.end(), client));
            SmsCleanUp(client);
            Say("closed");
          }
        IceSetShutdownNegotiation(conn, False);
        IceCloseConnection(conn);
      }
    }
  }
  IceFreeListenObjs(count, listeners);
  return 0;
}
