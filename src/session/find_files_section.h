// The remembered Find Files fields in the settings document, member "findFiles".
#pragma once

#include <nlohmann/json.hpp>

namespace tsl {

// Adds "findFiles" to a document being built for a save: the eleven texts and five of the
// flags of rememberedFindFields (following links is not kept between runs).
void writeFindFiles(nlohmann::json& document);

// Reads the document's "findFiles" value into rememberedFindFields. A value that is not an
// object changes nothing; otherwise every member is read in order and stored at once, an
// absent one as its default. A member of the wrong JSON type raises nlohmann::json::type_error:
// the fields read before it keep their new values, the later ones their old.
void readFindFiles(const nlohmann::json& value);

}  // namespace tsl
