/*
 * Callers share one object by reference, so each sees the others' edits.
 */
#include "model/find_files_fields.h"

namespace tsl {

FindFilesFields& rememberedFindFields() {
  static FindFilesFields fields;
  return fields;
}

}  // namespace tsl
