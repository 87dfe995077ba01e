// Observer lists. A subject that tells others of its changes declares a client interface with one virtual
// function per kind of change (TSheetClient, TUndoRedoClient, ...) and keeps a TObservers of that
// interface; an observer implements the functions it cares about and adds itself. Nothing is cast and no
// code is compared: the call names the change and carries its typed arguments.
#pragma once

#include <cstddef>
#include <vector>

// The clients of one subject, in the order they were added. The list does not own them: a client removes
// itself before it is destroyed. A client may be added more than once; each addition is called, and each
// Remove takes one of them back.
template <class Client> class TObservers {
public:
  void Add(Client &client) { FClients.push_back(&client); }
  // Removes the newest addition of `client`; nothing happens when it is absent.
  void Remove(Client &client) {
    const int i = LastIndexOf(&client);
    if (i >= 0)
      FClients.erase(FClients.begin() + i);
  }
  bool Contains(const Client &client) const { return LastIndexOf(&client) >= 0; }
  int Count() const { return int(FClients.size()); }

  // Calls `call(client)` for the clients newest first. A call may add or remove any client, itself
  // included; clients added during the walk are not called by it, and every client present throughout
  // is called exactly once. An exception of a call ends the walk and reaches the caller.
  template <class Call> void Notify(Call &&call) {
    // The walk re-finds its place after every call, because a call may change the list: it goes on below
    // the client just called, or below the last client known to be called when that one is gone.
    int i = int(FClients.size()) - 1;
    const Client *remembered = nullptr;
    while (i >= 0) {
      Client *called = FClients[std::size_t(i)];
      call(*called);
      if (i < int(FClients.size()) && FClients[std::size_t(i)] == called) {
        remembered = called;
        --i;
        continue;
      }
      if (const int j = LastIndexOf(called); j >= 0) {
        i = j - 1;
      } else if (remembered) {
        const int k = LastIndexOf(remembered);
        if (k < 0)
          return;
        i = k - 1;
      } else {
        i = int(FClients.size()) - 1;
      }
    }
  }

private:
  int LastIndexOf(const Client *client) const {
    for (int i = int(FClients.size()) - 1; i >= 0; --i)
      if (FClients[std::size_t(i)] == client)
        return i;
    return -1;
  }

  std::vector<Client *> FClients;
};
