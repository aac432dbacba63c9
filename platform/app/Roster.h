// Opens documents and web addresses with the desktop's preferred application (xdg-open,
// started detached, the document or address as one argument, never through a shell).
#pragma once
#include "platform/storage/StorageDefs.h"
#include "platform/support/SupportDefs.h"

class BMessage;

class BRoster {
public:
    // Fails with B_ENTRY_NOT_FOUND when the document does not exist, B_LAUNCH_FAILED when
    // xdg-open cannot be started.
    status_t Launch(const entry_ref* ref, const BMessage* initialMessage = nullptr,
                    team_id* team = nullptr) const;
    // The preferred application of mimeType gets the arguments (xdg-open for "text/html").
    status_t Launch(const char* mimeType, int argc, const char* const* args,
                    team_id* team = nullptr) const;
};

extern const BRoster* be_roster;
