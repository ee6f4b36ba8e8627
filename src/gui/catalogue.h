// Fixed tables the pages receive at start: the product types and the menus
// of the top bar, with the build's scope.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quorvelin::gui {

// One product type as the pages offer it.
struct productTypeInfo {
  std::string id;
  std::string label;
  std::string group;
  std::string description;
  template <class V>
  void visitFields(V&& v) {
    v("id", id);
    v("label", label);
    v("group", group);
    v("description", description);
  }
};

// The ten product types, in the order the pages offer them.
const std::vector<productTypeInfo>& products();
std::vector<std::string> productIDs();
// The label of a product type, or nullopt for an id not in the list.
std::optional<std::string> productLabel(std::string_view id);

// What a menu item's page draws of one kind of model document; empty lists
// mean all of it.
struct shown {
  std::string kind;
  std::vector<std::string> sections;
  std::vector<std::string> keys;
  template <class V>
  void visitFields(V&& v) {
    v("kind", kind);
    v("sections", sections, {.omitempty = true});
    v("keys", keys, {.omitempty = true});
  }
};

struct menuItem {
  std::string id;
  std::string label;
  std::string description;
  std::optional<std::vector<std::string>> also;  // absent: null
  std::vector<shown> shows;
  bool conditional = false;
  template <class V>
  void visitFields(V&& v) {
    v("id", id);
    v("label", label);
    v("description", description);
    v("also", also);
    v("shows", shows, {.omitempty = true});
    v("conditional", conditional, {.omitempty = true});
  }
};

struct menu {
  std::string id;
  std::string label;
  std::vector<menuItem> items;
  bool unlisted = false;
  template <class V>
  void visitFields(V&& v) {
    v("id", id);
    v("label", label);
    v("items", items);
    v("unlisted", unlisted, {.omitempty = true});
  }
};

// The build-time scope: empty in the standard build, or "beta".
extern const std::string_view Scope;

// The menu registry in order.
const std::vector<menu>& menus();
// The menus the pages get under `scope`: items hidden by the scope dropped,
// menus left empty dropped.
std::vector<menu> shownMenus(std::string_view scope = Scope);
// The page routes hidden under `scope` (empty in the standard build).
std::vector<std::string> hiddenRoutes(std::string_view scope = Scope);

}  // namespace quorvelin::gui
