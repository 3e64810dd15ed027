// The order of the pictures given to make: as given, or by the numbers in their names, as a
// shell's glob gives frame1, frame10, frame11, frame2 in the order of their characters.
#ifndef KARVELO_FLITOOL_PICTURE_ORDER_H
#define KARVELO_FLITOOL_PICTURE_ORDER_H

#include <optional>
#include <string>
#include <utility>
#include <vector>

// True when `a` comes before `b` with each run of digits taken as its number: frame2 before
// frame10, then the characters themselves (frame02 before frame2).
bool numbers_before(const std::string& a, const std::string& b);

// The names sorted by numbers_before, keeping the given order among equals.
void sort_by_numbers(std::vector<std::string>* names);

// The first pair of names given in an order that their numbers contradict, where the two
// differ only in their digits (frame10.png before frame2.png); none where there is none.
std::optional<std::pair<std::string, std::string>> numbers_out_of_order(
    const std::vector<std::string>& names);

#endif
