#pragma once
// The words every sentence about sticks takes for a job, and the sentences that need nothing but
// names. The sentences that look a stick's name up (where a job ended up, why a job waits) are the
// stick registry's.
#include <string>
#include <string_view>

#include "src/sticks/sticks/choices.h"

namespace bw {

// "The radio", "Planes", ...: a job at the start of a sentence.
std::string_view job_sentence_name(Job job);
// What follows "is busy with": as the sentence name, but "the radio" for the main radio.
std::string_view job_busy_name(Job job);
// "the radio", "the planes window", ...: a job inside a sentence.
std::string_view job_phrase(Job job);

std::string unplugged_text(std::string_view name);
std::string plugged_back_text(std::string_view name);
std::string radio_staying_text(std::string_view wanted_name, Job holder, std::string_view current_name);
std::string every_stick_busy_text(Job job);
std::string job_started_text(Job job, std::string_view name);

}  // namespace bw
