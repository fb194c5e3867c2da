// The page's text blocks: insertion after an anchor keeps every line and adds the block
// where it belongs; block removal keeps a subsequence with no marker line in it; the
// helpers stay within their text.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "corvane/text_blocks.h"
#include "fuzz_check.h"

namespace {

using namespace corvane::installer;

// The text as lines, each with its line break kept, as the bindings hand them over.
Lines lines_of(const std::string& text) {
    Lines lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        // An unterminated last line has end == npos, and npos + 1 would wrap to 0 and send the
        // loop back to the beginning of the text.
        const std::size_t stop = end == std::string::npos ? text.size() : end + 1;
        lines.push_back(text.substr(start, stop - start));
        start = stop;
    }
    return lines;
}

// Rebuilds the expected result from the first line holding the anchor: the lines before it, the
// anchor line, the copied lines, the block, then the lines after the anchor. An empty anchor is
// found in the first line, if there is one.
void check_insertion(const Lines& lines, const std::string& block, const std::string& anchor,
                     AfterAnchor mode) {
    const auto result = insert_after_anchor(lines, block, anchor, mode);
    const auto at = std::find_if(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.find(anchor) != std::string::npos;
    });
    FUZZ_CHECK(result.has_value() == (at != lines.end()));
    if (!result) return;
    const auto i = static_cast<std::size_t>(at - lines.begin());
    const std::size_t rest = lines.size() - i - 1;
    // Near the end of the page fewer lines than asked for can be copied: with two lines after the
    // anchor, the three-line mode copies two.
    const std::size_t copies = mode == AfterAnchor::kCopyNextLine ? std::min<std::size_t>(rest, 1)
                               : mode == AfterAnchor::kCopyNextThreeLines
                                   ? std::min<std::size_t>(rest, 3)
                                   : 0;
    const Lines& out = *result;
    // Five lines with three copied give 5 + 3 + 1 = 9 entries; the size comes first because the
    // checks below index into out.
    FUZZ_CHECK(out.size() == lines.size() + copies + 1);
    FUZZ_CHECK(
        std::equal(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(i), out.begin()));
    std::string anchor_line = lines[i];
    if (mode == AfterAnchor::kJoinAnchorLine) {
        while (!anchor_line.empty() && anchor_line.back() == '\n') anchor_line.pop_back();
    }
    FUZZ_CHECK(out[i] == anchor_line);
    for (std::size_t c = 0; c < copies; ++c) FUZZ_CHECK(out[i + 1 + c] == lines[i + 1 + c]);
    FUZZ_CHECK(out[i + 1 + copies] == block);
    // The source lines resume right after the anchor, so copied lines occur twice, before and
    // after the block.
    FUZZ_CHECK(std::equal(lines.begin() + static_cast<std::ptrdiff_t>(i + 1), lines.end(),
                          out.begin() + static_cast<std::ptrdiff_t>(i + 2 + copies)));
}

void check_removal(const Lines& lines, const std::vector<std::string>& markers, Nesting nesting) {
    const Lines kept = remove_blocks(lines, markers, nesting);
    const auto marked = [&](const std::string& line) {
        return std::any_of(markers.begin(), markers.end(),
                           [&](const std::string& m) { return line.find(m) != std::string::npos; });
    };
    // A subsequence of the lines, without a marker line, and whole up to the first marker.
    std::size_t next = 0;
    // The search resumes past the previous match, so a reordered or invented line or an extra copy
    // runs off the end; taking the earliest equal line never spoils a later match.
    for (const std::string& line : kept) {
        while (next < lines.size() && lines[next] != line) ++next;
        FUZZ_CHECK(next < lines.size());
        ++next;
        FUZZ_CHECK(!marked(line));
    }
    // Without a marked line this is the end of the page, and the checks then demand that nothing
    // was removed. An empty marker is found in every line, so nothing may be kept.
    const auto first = std::find_if(lines.begin(), lines.end(), marked);
    const auto before = static_cast<std::size_t>(first - lines.begin());
    FUZZ_CHECK(kept.size() >= before);
    FUZZ_CHECK(std::equal(lines.begin(), first, kept.begin()));
    FUZZ_CHECK(remove_blocks(kept, markers, nesting) == kept);
}

void check_helpers(const std::string& text, const std::string& needle, const Lines& lines) {
    // Holds only if matches do not overlap: counting "aa" twice in "aaa" would need 4 characters
    // out of 3.
    if (!needle.empty()) FUZZ_CHECK(count_occurrences(text, needle) * needle.size() <= text.size());
    const std::string_view stripped = strip(text);
    FUZZ_CHECK(strip(stripped) == stripped);
    FUZZ_CHECK(std::string_view(text).find(stripped) != std::string_view::npos);
    const std::string_view wanted = first_content_line(text);
    FUZZ_CHECK(strip(wanted) == wanted && wanted.find('\n') == std::string_view::npos);
    const bool held = std::any_of(lines.begin(), lines.end(),
                                  [&](const std::string& line) { return strip(line) == wanted; });
    // A text without content must not count as held, although a blank line strips to the same
    // empty string.
    FUZZ_CHECK(holds_fragment(lines, text) == (!wanted.empty() && held));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const auto mode = static_cast<AfterAnchor>(input.ConsumeIntegralInRange<int>(0, 2));
    const Nesting nesting = input.ConsumeBool() ? kHtmlDivs : kScriptBraces;
    const std::string anchor = input.ConsumeRandomLengthString(64);
    const std::string block = input.ConsumeRandomLengthString(256);
    std::vector<std::string> markers(input.ConsumeIntegralInRange<std::size_t>(1, 3));
    for (std::string& marker : markers) marker = input.ConsumeRandomLengthString(32);
    const std::string page = input.ConsumeRemainingBytesAsString();
    const Lines lines = lines_of(page);

    check_insertion(lines, block, anchor, mode);
    check_removal(lines, markers, nesting);
    check_helpers(page, anchor, lines);
    // The block is drawn apart from the page, so this call also reaches fragments the page does
    // not hold; markers has at least one entry for front().
    check_helpers(block, markers.front(), lines);
    return 0;
}
