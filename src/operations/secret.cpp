#include "operations/secret.h"

#include <string.h>

namespace operations {

void wipeBytes(void* data, std::size_t size) {
    if (data != nullptr && size != 0) {
        explicit_bzero(data, size); // not optimised away like a memset before a free
    }
}

void wipe(std::string& text) {
    // The whole capacity: a shorter text may have left older characters behind its end.
    text.resize(text.capacity());
    wipeBytes(text.data(), text.size());
    text.clear();
}

} // namespace operations
