/*
 * Holds the one SkyFiles value that the whole program shares, made on first use, and names the
 * plane logs folder.
 */
#include "src/planes/sky_files.h"

#include "src/base/text.h"

namespace bw {

namespace {
SkyFiles& installed() {
    static SkyFiles files;
    return files;
}
}  // namespace

void set_sky_files(SkyFiles files) {
    installed() = std::move(files);
}

const SkyFiles& sky_files() {
    return installed();
}

std::filesystem::path plane_logs_folder() {
    return program_folder() / "Plane logs";
}

}  // namespace bw
