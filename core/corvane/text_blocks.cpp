// Anchored insertion, marked-block removal and the fragment check, on lines of text.
#include "corvane/text_blocks.h"

#include <algorithm>

namespace corvane::installer {

namespace {

constexpr std::string_view kBlanks = " \t\n\r\f\v";

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

}  // namespace

std::optional<Lines> insert_after_anchor(const Lines& lines, std::string_view block,
                                         std::string_view anchor, AfterAnchor mode) {
    Lines result;
    result.reserve(lines.size() + 4);
    bool found = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        result.push_back(lines[i]);
        if (found || !contains(lines[i], anchor)) continue;
        switch (mode) {
            case AfterAnchor::kJoinAnchorLine: {
                std::string& anchor_line = result.back();
                while (!anchor_line.empty() && anchor_line.back() == '\n') anchor_line.pop_back();
                break;
            }
            case AfterAnchor::kCopyNextLine:
                if (i + 1 < lines.size()) result.push_back(lines[i + 1]);
                break;
            case AfterAnchor::kCopyNextThreeLines: {
                // Fewer than three lines may follow; copy those that exist rather than
                // reading past the end of the file.
                const std::size_t end = std::min(lines.size(), i + 4);
                for (std::size_t next = i + 1; next < end; ++next) result.push_back(lines[next]);
                break;
            }
        }
        result.emplace_back(block);
        found = true;
    }
    if (!found) return std::nullopt;
    return result;
}

std::size_t count_occurrences(std::string_view text, std::string_view needle) {
    std::size_t count = 0;
    for (std::size_t at = text.find(needle); at != std::string_view::npos;
         at = text.find(needle, at + needle.size())) {
        ++count;
    }
    return count;
}

Lines remove_blocks(const Lines& lines, const std::vector<std::string>& markers, Nesting nesting) {
    return remove_blocks(
        lines,
        [&markers](const std::string& line) {
            return std::any_of(markers.begin(), markers.end(),
                               [&](const std::string& m) { return contains(line, m); });
        },
        nesting);
}

Lines remove_blocks(const Lines& lines, const std::function<bool(const std::string&)>& starts_block,
                    Nesting nesting) {
    Lines kept;
    bool in_block = false;
    long long open_count = 0;
    for (const std::string& line : lines) {
        if (starts_block(line)) {
            in_block = true;
            open_count = 0;
        }
        if (!in_block) {
            kept.push_back(line);
            continue;
        }
        open_count += static_cast<long long>(count_occurrences(line, nesting.opening));
        open_count -= static_cast<long long>(count_occurrences(line, nesting.closing));
        if (open_count <= 0) in_block = false;
    }
    return kept;
}

std::string_view strip(std::string_view text) {
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    const std::size_t last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

std::string_view first_content_line(std::string_view fragment) {
    while (!fragment.empty()) {
        const std::size_t end = fragment.find('\n');
        const std::string_view line = strip(fragment.substr(0, end));
        if (!line.empty()) return line;
        if (end == std::string_view::npos) break;
        fragment.remove_prefix(end + 1);
    }
    return {};
}

bool holds_fragment(const Lines& lines, std::string_view fragment) {
    const std::string_view wanted = first_content_line(fragment);
    if (wanted.empty()) return false;
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return strip(line) == wanted; });
}

}  // namespace corvane::installer
