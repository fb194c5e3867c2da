// Line-based editing of the host's page files: anchored insertion, removal of marked
// blocks, and the check whether a fragment is already in a file. Pure C++: the module
// binding reads and writes the files through the interpreter and hands over the lines.
//
// A line is the text of one line with its line break (LF) kept; the last line of a file
// that does not end with a line break has none. Texts are UTF-8, so substring tests and
// counts over bytes give the same answers as over the characters they encode.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::installer {

using Lines = std::vector<std::string>;

// How an insertion treats the anchor line and the lines that follow it.
enum class AfterAnchor {
    kJoinAnchorLine,     // drop the anchor line's trailing LFs, copy nothing
    kCopyNextLine,       // keep the anchor line, copy the next line when there is one
    kCopyNextThreeLines  // keep the anchor line, copy up to three following lines
};

// `lines` with `block` inserted after the first line containing `anchor`, preceded by
// the copies that `mode` asks for; the copied lines also stay in their own place.
// No value when no line contains the anchor.
std::optional<Lines> insert_after_anchor(const Lines& lines, std::string_view block,
                                         std::string_view anchor, AfterAnchor mode);

// What counts as opening and closing one level of a block.
struct Nesting {
    std::string_view opening;
    std::string_view closing;
};

inline constexpr Nesting kHtmlDivs{"<div", "</div>"};
inline constexpr Nesting kScriptBraces{"{", "}"};

// `lines` without the blocks that start at a line containing one of `markers`. A block
// runs from its marker line up to the first line at which openings minus closings,
// counted from the marker line on, reach 0 or less. A marker inside an open block
// restarts the count there.
Lines remove_blocks(const Lines& lines, const std::vector<std::string>& markers, Nesting nesting);

// The same with the marker test left to the caller: `starts_block(line)` is asked once for
// each line, in file order, and says whether a marker occurs in it.
Lines remove_blocks(const Lines& lines, const std::function<bool(const std::string&)>& starts_block,
                    Nesting nesting);

// Non-overlapping occurrences of the non-empty `needle` in `text`.
std::size_t count_occurrences(std::string_view text, std::string_view needle);

// `text` without leading and trailing ASCII white space (line breaks included).
std::string_view strip(std::string_view text);

// The first line of `fragment` that is not blank, stripped; empty when there is none.
std::string_view first_content_line(std::string_view fragment);

// True when some line of `lines`, stripped, equals the stripped first content line of
// `fragment`. A fragment without content lines is never considered present.
bool holds_fragment(const Lines& lines, std::string_view fragment);

}  // namespace corvane::installer
