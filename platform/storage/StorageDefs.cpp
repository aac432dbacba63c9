/*
 * Joins folder and leaf with a single slash, also under the root.
 */
#include "platform/storage/StorageDefs.h"

std::string entry_ref::Path() const {
    if (directory == "/")
        return "/" + name;
    return directory + "/" + name;
}
