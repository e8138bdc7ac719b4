#pragma once
// The character entities of XHTML 1.0 (its Latin-1, symbol and special
// sets): the named references a QBML note may carry besides the XML ones.

#include <string_view>

// The character `name` stands for (all are in the Basic Multilingual
// Plane); false when XHTML 1.0 has no entity of that name. Case-sensitive.
bool FindXhtmlEntity(std::u16string_view name, char16_t& character);
