/*
 * Turns what a listener reports about its stick into a status word and an optional sentence, and
 * works out how a list changes when its rows are refilled. The job functions ask the window's
 * JobDesk for waiting reasons and texts, while the refill functions only compare their arguments.
 */
#include "src/sticks/job_link.h"

#include "src/sticks/sticks/registry.h"

namespace bw {

Receiver<JobJoined> spawn_job_join(Job job, std::thread worker) {
    return stick_registry().spawn_job_join(job, std::move(worker));
}

JobNews job_opened(JobDesk& desk, std::string_view listening) {
    return JobNews{std::string(listening), desk.take_job_from_waiting()};
}

JobNews job_no_radio(JobDesk& desk) {
    // Three answers: none means the job isn't blocked and the radio is simply missing, an empty
    // text changes only the status word, and any other text is spoken too.
    std::optional<std::string> text = desk.plan_job_start_text();
    if (!text) return JobNews{std::string(radio_not_found_word), std::string(radio_not_found_text)};
    JobNews news{desk.job_blocked_reason(), std::nullopt};
    if (!text->empty()) news.sentence = std::move(*text);
    return news;
}

JobNews job_unplugged(const listener::Unplugged& unplugged) {
    JobNews news{unplugged.stick_name + " unplugged", std::nullopt};
    if (!unplugged.text.empty()) news.sentence = unplugged.text;
    return news;
}

std::optional<JobNews> job_start_planned(JobDesk& desk, std::optional<std::string> plan_sentence) {
    if (!plan_sentence) return std::nullopt;
    return JobNews{desk.job_blocked_reason(), std::move(*plan_sentence)};
}

RowsRefill plan_rows_refill(const std::vector<std::string>& shown, std::optional<std::size_t> shown_selection,
                            const std::vector<std::string>& rows, std::optional<std::size_t> chosen_row) {
    RowsRefill refill;
    refill.replace_rows = shown != rows;
    // A list whose rows are replaced shows no selection.
    std::optional<std::size_t> after;
    if (!refill.replace_rows) after = shown_selection;
    // With a and b shown, row 1 selected, and new rows a, b, c with chosen row 1, the rows are
    // replaced and row 1 is set again. Had the rows stayed the same, select would stay empty.
    std::optional<std::size_t> target;
    if (chosen_row && *chosen_row < rows.size())
        target = chosen_row;
    else if (!rows.empty())
        target = 0;
    if (target != after) refill.select = target;
    return refill;
}

RowsRefill plan_rows_refill_keeping_index(const std::vector<std::string>& shown,
                                          std::optional<std::size_t> shown_selection,
                                          const std::vector<std::string>& rows) {
    // Index 4 with only 3 new rows falls back to row 0.
    return plan_rows_refill(shown, shown_selection, rows, shown_selection);
}

}  // namespace bw
