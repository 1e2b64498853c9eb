#pragma once

namespace nl {

class SlotMachine;

// The machine's seam to the wallet the game server vouches for: once the ledger is on
// (WalletClient::Install, the game program), each spin takes its seed from the server's chain and
// reports its record when settled, and a WalletClient beside the machine sends the reports and
// takes the server's balance when it refuses one. Without a game server, or with the ledger off
// (tests that do not ask for it), the machine plays on seeds of its own as before.
void WireWallet(SlotMachine& machine);

}  // namespace nl
