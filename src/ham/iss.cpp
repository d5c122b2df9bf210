#include "src/ham/iss.h"

#include "src/base/clock.h"

namespace bw {

double unix_now_seconds() {
    return unix_seconds(clock().wall_now());
}

}  // namespace bw
