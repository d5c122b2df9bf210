#pragma once
// The Space station window's pass list and the details of one pass: which stored passes are
// listed, their rows, and the lines that Enter on a row shows.
#include <optional>
#include <string>
#include <vector>

#include "src/base/place.h"
#include "src/ham/iss.h"

namespace bw {

inline constexpr const char* working_out_passes_text = "Working out the passes...";
inline constexpr const char* no_pass_picked_text = "No pass picked.";

// The stored passes worth listing at `now`: not over yet, 10 degrees high or more, in order.
std::vector<IssPass> passes_to_list(const std::vector<IssPass>& passes, double now);

// The rows of those passes.
std::vector<std::string> collect_pass_texts(const std::vector<IssPass>& listed, double offset, double now);

// The list's rows: the passes' rows, else the one row of the pass status, else of the passes
// being worked out.
std::vector<std::string> pass_list_rows(const std::vector<IssPass>& listed, const std::optional<std::string>& status,
                                        double offset, double now);

// The details of a pass as seen from the place: its rise, highest point, set and time in view,
// and with an orbit its distance at the highest point, its Doppler shift at 437.55 MHz and the
// orbit's age.
std::vector<std::string> pass_details_lines(const IssPass& pass, const std::optional<OrbitElements>& orbit,
                                            const HomeLocation& place, double offset, double now);

}  // namespace bw
