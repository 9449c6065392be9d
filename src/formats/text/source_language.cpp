/*
 * Picks a lexer number and a keyword list for a file from its name and extension, by looking the
 * extension up in one table and then trying a few whole names. The file itself is never opened.
 * The records handed out point at the constant word lists here, so they stay valid for the whole
 * run and can be copied freely.
 */
#include "formats/text/source_language.h"

#include <wx/string.h>

#include <initializer_list>

namespace tsl {

namespace {

const char kCFamilyWords[] =
    "alignas alignof and asm auto bool break case catch char class const constexpr continue "
    "decltype default delete do double else enum explicit export extern false final float for "
    "friend goto if inline int long mutable namespace new noexcept nullptr operator override "
    "private protected public register return short signed sizeof static struct switch template "
    "this throw true try typedef typename union unsigned using virtual void volatile wchar_t while";
const char kPythonWords[] =
    "and as assert async await break class continue def del elif else except False finally for "
    "from global if import in is lambda None nonlocal not or pass raise return True try while "
    "with yield";
const char kJsonWords[] = "true false null";
const char kShellWords[] =
    "if then else elif fi case esac for while until do done in function select time break "
    "continue return exit export local readonly declare eval set unset shift trap source";
const char kLuaWords[] =
    "and break do else elseif end false for function goto if in local nil not or repeat return "
    "then true until while";

struct ExtensionGroup {
  std::initializer_list<const char*> extensions;
  SourceLanguage language;
};

// Tried in this order; the first group that holds the extension wins.
const ExtensionGroup kExtensionGroups[] = {
    {{"c",  "h",  "cc",  "cpp", "cxx", "hpp", "hxx", "hh", "inl", "ino",   "m",  "mm", "java",
      "cs", "js", "mjs", "cjs", "jsx", "ts",  "tsx", "go", "rs",  "swift", "kt", "php"},
     {3, kCFamilyWords}},
    {{"py", "pyw", "pyi"}, {2, kPythonWords}},
    {{"json", "jsonc"}, {120, kJsonWords}},
    {{"xml", "xrc", "plist", "svg", "xhtml", "xsd", "xsl"}, {5, nullptr}},
    {{"sh", "bash", "zsh", "ksh"}, {62, kShellWords}},
    {{"lua"}, {15, kLuaWords}},
    {{"yaml", "yml"}, {48, nullptr}},
    {{"ini", "conf", "cfg", "properties", "toml", "desktop"}, {9, nullptr}},
    {{"cmake"}, {80, nullptr}},
    {{"mk", "mak"}, {11, nullptr}},
};

}  // namespace

SourceLanguage languageFor(const wxString& fileName, const wxString& extension) {
  for (const ExtensionGroup& group : kExtensionGroups)
    for (const char* candidate : group.extensions)
      if (extension == candidate) return group.language;
  // Reached only when no group holds the extension: CMakeLists.txt comes with txt, so adding txt
  // to the table would keep this test from ever matching.
  if (fileName.IsSameAs("CMakeLists.txt", false)) return {80, nullptr};
  if (fileName.IsSameAs("Makefile", false) || fileName.IsSameAs("GNUmakefile", false))
    return {11, nullptr};
  return {};
}

}  // namespace tsl
