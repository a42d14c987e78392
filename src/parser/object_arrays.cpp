// Object arrays from headings: a heading such as [[members: [Person]]] declares an array
// field whose elements are the deeper headings below it, each an object of its own.
#include "parser/heading_fields.hpp"

#include "parser/utils.hpp"
#include "syntax/reference_text.hpp"
#include "syntax/system_keys.hpp"

namespace zymc::parser {

namespace {

// The owner's own id as filed, or the key it is filed under.
std::string effective_id(const ParseState& st, const std::string& owner) {
  const Json* map = st.objects.find(owner);
  if (map != nullptr && map->is_object()) {
    auto id = map->find(keys::kId);
    if (id != map->end() && id->is_string()) return id->get<std::string>();
  }
  return owner;
}

bool has_finished_object(const ParseState& st, const std::string& id) {
  const Json* map = st.objects.find(id);
  return map != nullptr && map->is_object() && map->contains(keys::kLine);
}

// The wrapper object that owns an array declared outside every object.
Json wrapper_object(const ParseState& st, const HeadingInfo& info, const std::string& kind) {
  Json map = Json::object();
  map[keys::kId] = info.id;
  if (!info.label.empty()) map[keys::kLabel] = info.label;
  map[keys::kKind] = kinds::kObject;
  map[info.id] = Json::array();
  Json syntax = Json::object();
  syntax[info.id] = "headers";
  syntax[keys::kArrayKind] = kind;
  map[keys::kSyntax] = std::move(syntax);
  Json labels = Json::object();
  labels[info.id] = info.label;
  map[keys::kLabels] = std::move(labels);
  // Its heading as written stays with it as its label does: the heading of a later
  // wrapper under the same id files another over the one kept by id.
  if (!st.heading.source.empty()) {
    Json sources = Json::object();
    sources[info.id] = st.heading.source;
    map[keys::kHeadingSources] = std::move(sources);
  }
  // So does its underline: the heading is the wrapper's own.
  if (!st.heading.underline.empty()) map[keys::kHeadingUnderline] = st.heading.underline;
  map[keys::kLevel] = st.heading.level;
  map[keys::kLine] = st.heading.line;
  return map;
}

void open_element(ParseState& st, const HeadingInfo& info) {
  finish_current(st);
  const ArrayContext ctx = *st.array_context;
  auto [id, local_id] = child_dot_path_id(st.objects, ctx.parent, info.id, ctx.field);
  const std::string parent_link = syntax::reference_text(effective_id(st, ctx.parent));
  const std::string kind = ctx.kind.value_or(std::string());

  Json prelim = Json::object();
  prelim[keys::kId] = id;
  if (local_id) prelim[keys::kLocalId] = *local_id;
  if (!info.label.empty()) prelim[keys::kLabel] = info.label;
  prelim[keys::kKind] = kind;
  prelim[keys::kParent] = parent_link;
  prelim[keys::kParentField] = ctx.field;

  if (Json* owner = st.objects.find(ctx.parent); owner != nullptr && owner->is_object()) {
    auto list = owner->find(ctx.field);
    if (list != owner->end() && list->is_array()) list->push_back(syntax::reference_text(id));
  }
  // A finished object under the same id stays filed until the element is finished, which
  // then reports the repeated id instead of replacing the object silently.
  if (!has_finished_object(st, id)) st.objects.put(id, std::move(prelim));
  st.heading_stack.push_back({id, st.heading.level, {}, {}, {}, {}});

  ObjectRecord rec;
  rec.id = id;
  rec.label = info.label;
  rec.heading_source = std::move(st.heading.source);
  rec.heading_underline = std::move(st.heading.underline);
  rec.local_id = std::move(local_id);
  rec.kind = kind;
  rec.parent = parent_link;
  rec.parent_field = ctx.field;
  rec.line = st.heading.line;
  rec.has_explicit_id = info.annotated;
  rec.is_array_element = true;
  rec.level = st.heading.level;
  st.set_labels_aside(rec.id);
  st.current = std::move(rec);
}

}  // namespace

void declare_object_array(ParseState& st, const HeadingInfo& info,
                          const std::optional<std::string>& parent_id) {
  const std::string& name = info.id;
  const std::string kind = info.array_kind.value_or(std::string());
  if (parent_id) {
    // The open array declared again by a deeper heading of its own section: it stays as
    // it is, open at its level with the elements read so far, and the heading is kept as
    // a comment of the owner: under its heading while no element was read, else after the
    // array, as are the blocks under it. Moving the array to the deeper level would give the
    // headings after it a meaning that no written form has.
    if (st.array_context && st.array_context->parent == *parent_id && st.array_context->field == name) {
      std::string line = trimmed(st.slice(st.heading.offset, st.ev()[st.event_index].end));
      if (st.current && st.current->id == *parent_id) {
        append_comment(*st.current, keys::kSelf, line);
      } else if (Json* owner = st.objects.find(*parent_id)) {
        auto elements = owner->is_object() ? owner->find(name) : owner->end();
        const bool after_elements = elements != owner->end() && elements->is_array() && !elements->empty();
        append_stored_comment(*owner, after_elements ? name : std::string(keys::kSelf), line);
      }
      return;
    }
    const FieldPosition pos{st.heading.line, heading_field_column(st, name)};
    ensure_parent_entry(st, *parent_id);
    if (st.current) {
      ObjectRecord& cur = *st.current;
      cur.fields.set(name, Json::array());
      cur.syntax.set(name, "headers");
      cur.array_kinds.set(name, kind);
      cur.set_position(name, pos);
      // Blocks under the heading are kept after the array, as after any field.
      cur.comment_anchor = name;
    } else if (Json* map = st.objects.find(*parent_id); map != nullptr && map->is_object()) {
      remember_field_heading(st, *parent_id, name, st.heading.line);
      // Blocks after the array (or the table that fills it) follow it, as after a list.
      st.last_stored_field = std::make_pair(*parent_id, name);
      (*map)[name] = Json::array();
      if (Json* words = inner_object(*map, keys::kSyntax)) (*words)[name] = "headers";
      if (Json* kinds = inner_object(*map, keys::kArrayKinds)) (*kinds)[name] = kind;
      if (Json* positions = st.with_positions ? inner_object(*map, keys::kPositions) : nullptr)
        (*positions)[name] = position_json(pos);
    }
    st.label_field(*parent_id, name, info.label);
    st.array_context = ArrayContext{*parent_id, name, kind, st.heading.level};
    return;
  }

  // Prose before the heading ends here, as before any heading that opens an object.
  if (st.text_block) close_text_block(st, true);
  finish_current(st);
  Json wrapper = wrapper_object(st, info, kind);
  // The labels an earlier map of the id gathered go with it, not with this wrapper.
  st.set_labels_aside(name);
  st.label_field(name, name, info.label);
  file_object(st, name, st.heading.line, std::move(wrapper));
  st.heading_stack.push_back({name, st.heading.level, {}, {}, {}, {}});
  st.object_order.push_back(name);
  st.array_context = ArrayContext{name, name, kind, st.heading.level};
}

// A text field's heading deeper than the array's is a field of the object above it; one
// no deeper ends the array as any other heading does.
bool check_array_context(ParseState& st, const HeadingInfo& info) {
  if (!st.array_context) return false;
  if (st.heading.level > st.array_context->level) {
    if (info.field_type && *info.field_type == "text") return false;
    open_element(st, info);
    return true;
  }
  st.array_context.reset();
  return false;
}

}  // namespace zymc::parser
