#include "platform/registry.h"

namespace bw {

// No registry outside Windows.
std::unique_ptr<RegistryKey> open_user_key(std::string_view) {
    return nullptr;
}

}  // namespace bw
