/*
 * Keeps the whole agent guide in the executable as one raw string literal and hands it out as a
 * view, so reading it needs no file and cannot fail at run time. Inside the literal, quotes and
 * backslashes stand for themselves; only a closing parenthesis followed by the delimiter ZYMGUIDE
 * and a quote ends it. The text is also a document with ids and links: renaming a section id means
 * changing each link to it, and sample references to made-up ids need a fence marked `example`, or
 * validation reports them as broken.
 */
#include "mcp/guide.hpp"

namespace zymc::mcp {
namespace {

// The guide is a ZYM.md document itself: it parses without errors and, alone in a folder,
// validates to an empty list.
constexpr std::string_view kGuide = R"ZYMGUIDE(# ZYMC: Guide for AI Agents [[zymc_guide]]

Practical guide to the ZYM.md format for AI agents

- version: 2.0.1

⚠️ ZYM.md keeps field and object order exactly as written: the JSON lists objects in document order and every object lists its fields in the order of the text. Never reorder fields or objects unless the human asks for it.

## Metamodel [[metamodel: Metamodel]]

### Anchor Kinds [[anchor_kinds: text]]

This guide is itself a ZYM.md document. Its sections are objects of five anchor kinds:

| Kind | Covers |
|---|---|
| Syntax | how objects, fields, values, arrays and embedded blocks are written |
| Reference | how objects point at each other and how references resolve |
| Workspace | folders of files, namespaces and the keys the loader adds |
| Validation | what the checker reports and how to read its records |
| CLI | the `zymc` command line and the agent's working loop |

### Link Roles [[link_roles: text]]

Sections link to each other with two fields:

| Field | Meaning |
|---|---|
| `about` | the section explains or illustrates the linked anchor |
| `depends` | the section relies on the linked anchor; read that one first |

## What Good ZYM.md Looks Like [[good_zymc: NarrativeDoc]]

- about: [[#syntax]], [[#reference]], [[#workspace]]

### Principles [[principles: text]]

- Make every heading a real thing of the domain: a service, a table, a person, a decision. Headings that only group text stay plain.
- Keep the vocabulary small: 5 to 15 coarse kinds describe most domains. Prefer `Service` with a `role` field over ten kinds of service.
- Use `depends` fields between anchors (what relies on what) and `about` fields from narrative documents to the anchors they discuss.
- Choose ids a reader can guess: `billing_api`, not `obj17`. Ids are lower case with underscores.
- Write kinds in PascalCase: `Service`, `DataTable`, `Decision`.
- Keep local ids short: a child's full id is built from its parent's id, so `orders.total` reads better than `orders.orders_total_column`.
- Use `[Kind]` object arrays for lists of items that all have the same shape.
- Before writing a large document, agree the list of anchors (the top-level objects and their kinds) with the human.

## Syntax [[syntax: Syntax]]

### Overview [[syntax_overview: text]]

A ZYM.md file is ordinary Markdown. Three constructs carry the data:

- a heading with an annotation in double brackets opens an object;
- a bullet item of the form `key: value` directly below it is a field of that object;
- a reference, written as a hash and an id inside double brackets, points at another object.

Everything else (paragraphs, quotes, plain lists) is kept as a comment of the object it stands in, so nothing of the text is lost.

### Creating Objects [[creating_objects: text]]

The annotation may stand before, inside or after the title. The common forms:

```markdown
# Billing API [[billing_api: Service]]
# Orders [[orders]]
# Untitled thing [[:Service]]
```

The first gives the id `billing_api`, the label "Billing API" and the kind `Service`. The second has an id and no kind. The third has a kind and a generated id (`object_` and six characters). Prefer explicit ids: generated ids are stable across runs but say nothing.

### Data Types [[data_types: text]]

Field values are read by their form:

```markdown
- name: Billing API
- port: 8080
- ratio: 0.75
- enabled: true
- retired: false
- owner: null
- started: 2024-05-01
```

Numbers are plain decimal integers or decimals; `true`, `false` and `null` are lower case. Anything else, dates included, is a string. A number in a form the format does not accept, such as `1_000`, `0x1F`, `1e3`, `.5` or `+3`, is reported as an `unsupported_number_format` error with a hint.

### Text Fields (Multiline Content) [[text_fields: text]]

A long value is written as a heading-syntax field of type `text`: the heading names the field and the Markdown below it, up to the next heading of the same level or higher, is the value.

```markdown
# Billing API [[billing_api: Service]]

- port: 8080

## Summary [[summary: text]]

Charges customers once a month.

It also sends the receipts.
```

The object `billing_api` gets the field `summary` with the two paragraphs as its text.

### When to Use Heading-Syntax Text Fields [[heading_syntax_rule: text]]

Use a `text` heading as soon as a value needs more than one line, holds Markdown (lists, tables, code) or is prose that a human will edit. Keep `- key: value` items for short scalar values. A list item value cannot hold a nested list; the parser reports that as an error.

### YAML Multiline Strings [[yaml_multiline: text]]

A field item may also use the YAML block marker `|`; the indented lines that follow are the value, line breaks kept:

```markdown
- motto: |
    Ship small changes.
    Measure everything.
```

### Nested Objects [[nested_objects: text]]

A deeper annotated heading inside an object opens a child object. The child's id is a dot path from its parent:

```markdown
# Shop [[shop: System]]

## Cart [[cart: Component]]

- stores: sessions
```

The child gets the id `shop.cart` and a `__parent` link to `shop`. Children of `__Workspace` and `__Namespace` objects keep their own ids.

### Dot-ID Declarations [[dot_id_declarations: text]]

A top-level heading may name its place in the hierarchy with a dotted id; the whole dotted text is its id and its `__local_id`:

```markdown
# Checkout [[shop.checkout: Component]]
```

Only top-level headings may do this: a dotted id in a nested heading is the parsing error `invalid_id_character`, because nested ids are built from the parent's id.

### Arrays [[arrays: text]]

Short arrays are written inline in square brackets; longer ones as a heading-syntax field of type `array` with one bullet per item:

```markdown
- tags: [payments, monthly, core]

## Regions [[regions: array]]

- north
- south
```

Do not number the items of an array: a numbered list is not an array.

### Object Arrays via Subheadings [[object_arrays_subheadings: text]]

A heading annotated with a kind in square brackets declares an array of objects; the headings one level below are its elements:

```markdown
# Orders [[orders: Table]]

## Columns [[columns: [Column]]]

### Id [[id]]

- type: integer

### Total [[total]]

- type: decimal
```

Each element is an object of kind `Column` with a hierarchical id such as `orders.columns.id`.

### Object Arrays via Tables [[object_arrays_tables: text]]

The same array may be filled by a table below the declaring heading. Each data row is one element; the header row names the fields:

```markdown
## Columns [[columns: [Column]]]

| name | type |
|---|---|
| id | integer |
| total | decimal |
```

Elements filled from a table get positional ids. Only the first table under the heading fills the array.

### Embedded YAML Blocks [[yaml_blocks: text]]

A heading-syntax field of type `yaml` or `json` takes its value from the fenced block below it:

````markdown
## Settings [[settings: yaml]]

```yaml
retries: 3
hosts:
  - alpha.example.test
  - beta.example.test
```
````

A block that cannot be read as YAML or JSON is kept as text, and the parse goes on without an error, so check the JSON output when a block matters.

### Auto-Detection Rules [[auto_detection: text]]

A nested heading with an annotation but no kind is judged by its section, in this order: when the first list item below it is a `key: value` field, it opens a child object; when an annotated heading lies deeper in its section, it opens a child object too; otherwise the section becomes a text field named by the annotation. A heading with a kind always opens an object. Write the type word (`text`, `array`, `map`, `yaml`, `json`) or the kind whenever the intent matters.

### System Types [[system_types: text]]

- about: [[#workspace]]

Kinds that begin with two underscores belong to the format itself:

| Kind | Meaning |
|---|---|
| `__Workspace` | the root of a workspace, declared in its root readme.zym.md |
| `__Namespace` | a namespace, declared in the readme.zym.md of a sub-folder |
| `__Document` | the container of a file's top-level objects and text blocks |
| `__TextBlock` | prose outside every object |
| `__ParsingError` | one malformed construct, with its line and a message |

### Lossless Round-Trip [[round_trip: text]]

The JSON keeps what rebuilding needs: `__types` records how each value was written, `__syntax` the notation of a field, `__comments` the free text of an object with the field it follows, `__level` the heading level and, in the full format, `__line` and `__positions`. Parsing and then rebuilding gives the canonical form of the document, which is how `zymc` formats files.

## Reference [[reference: Reference]]

- depends: [[#syntax]]

### Overview [[reference_overview: text]]

A reference is a hash and an id inside double brackets, written in a field value, a text field or a paragraph. References make the typed edges of the workspace graph: the field that holds a reference is the type of its edge.

### Basic References [[basic_refs: text]]

```markdown example
# Billing API [[billing_api: Service]]

- owner: [[#payments_team]]
- calls: [[#ledger]]
```

### Array References [[array_refs: text]]

Several references in one field are a comma list or an inline array; each one is its own edge:

```markdown example
- calls: [[#ledger]], [[#mailer]]
- backups: [ [[#store_a]], [[#store_b]] ]
```

### Field References [[field_refs: text]]

A reference may point at one field of an object: the text after the last dot is the field.

```markdown example
- limit_source: [[#billing_api.port]]
```

When an object with the whole dotted id exists, that object wins over the field of its parent.

### Same ID, Different Kind [[kind_refs: text]]

Ids should be unique in a workspace. When two objects share an id, a reference to it is ambiguous and the checker lists the candidates; rename one of them rather than relying on the kind to tell them apart.

### Cross-Namespace References [[namespace_refs: text]]

- about: [[#workspace]]

A reference may name the namespace, or the workspace and the namespace, each joined to the id by a colon:

```markdown example
- store: [[#storage:orders]]
- shared: [[#common:storage:orders]]
```

An unqualified reference resolves inside the referring object's own namespace first. A local id that exists in several namespaces and is not qualified is ambiguous.

### Resolution Order and __local_id [[resolution_order: text]]

A reference is resolved in this order: the whole text as an id; the owner and field of a dotted text; the last segment as an id; and last the last segment as a `__local_id` (the id as written in the heading, before the parent's path was added) in the namespace that applies, which must name exactly one object.

### Rename Cascade [[rename_cascade: text]]

Renaming an object changes the ids of all its descendants, because their ids begin with the parent's. A rename must therefore rewrite the definition, every descendant definition and every reference to any of them. Plan it with a tool that lists the edits instead of editing by hand.

### Reference Philosophy [[ref_philosophy: text]]

- about: [[#validation]]

Broken or ambiguous references never stop a load: the workspace is read completely, and every problem is reported as a validation record. Fix them, but do not expect the loader to refuse a file because of them.

### Where References Are Not Parsed [[refs_not_parsed: text]]

References inside inline code spans and fenced code blocks are text, not links. A fence whose info string carries the word `example` marks documentation examples: the references it shows are never checked.

### Typed Edges [[typed_edges: text]]

Every reference becomes one row of the `edges` table: `source_id`, `source_field`, `target_id`, `edge_type` (the field name) and `target_field`. A text field may begin with a short preamble of reference fields, which then type its edges. Query them with SQL:

```sql
SELECT source_id, edge_type, target_id FROM edges WHERE edge_type = 'calls';
```

## Workspace [[workspace: Workspace]]

- depends: [[#reference]]

### Structure [[workspace_structure: text]]

A workspace is a folder tree of ZYM.md files, files whose name has the extension `md` and contains `.zym.`:

```text
shop/
  readme.zym.md        declares the workspace
  services.zym.md
  storage/
    readme.zym.md      declares the namespace storage
    tables.zym.md
  .zymcignore          paths to leave out, gitignore style
```

The `.zymcignore` file at the workspace root lists paths to leave out, one pattern a line, in the style of `.gitignore`: `#` starts a comment, `!` re-includes, a trailing `/` matches folders only, a leading `/` anchors the pattern at the root, and `*`, `**`, `?` and `[...]` classes work as usual. The last matching line decides.

```text
# drafts are not part of the model
drafts/
*.tmp.zym.md
!keep.tmp.zym.md
```

Several workspaces can be read as one with repeated `--with` (`-w`) options. Each path is a workspace root, or a folder that holds exactly one workspace within five levels below it; their ids must be distinct. A reference into another composed workspace names it: the workspace id, the namespace (empty for none) and the id, joined by colons.

### Defining a Workspace [[defining_workspace: text]]

The root readme.zym.md holds a heading annotated with the kind `__Workspace`:

```markdown
# Shop [[shop: __Workspace]]

- description: Services and data of the shop
```

### Defining a Namespace [[defining_namespace: text]]

A sub-folder becomes a namespace when its readme.zym.md declares a `__Namespace`:

```markdown
# Storage [[storage: __Namespace]]
```

Objects of the files in that folder belong to the namespace `storage`. Namespaces keep local ids apart: `storage` and `billing` may each hold an object whose local id is `orders`, and a reference names the one it means with the namespace.

### Cross-File References [[cross_file_refs: text]]

- about: [[#reference]]

References resolve across every file of the workspace; the file that holds the target does not matter. Keep ids unique across the workspace so that plain references stay unambiguous.

### Object Metadata [[object_metadata: text]]

The loader adds keys to every object: `__file` (the path relative to the workspace root, with "/" separators), `__line` (1-based), `__workspace` (the workspace id) and, for objects inside a namespace, `__namespace`. The index also gives every object a global id, `workspace:namespace:id`, or `workspace::id` without a namespace. An object as `zymc workspace parse` prints it:

```json example
{
  "__id": "ana",
  "__label": "Ana Lima",
  "__kind": "Person",
  "__container": "[[#doc_people]]",
  "name": "Ana Lima",
  "email": "ana@example.test",
  "__types": {
    "name": "string",
    "email": "string"
  },
  "__level": 2,
  "__line": 3,
  "__file": "people.zym.md",
  "__workspace": "shop"
}
```

`__container` links a top-level object to the `__Document` of its file; `__parent` links a child to its parent. Both are ordinary references and show up as edges. Document and text-block ids become `doc_` and `text_` followed by a key made from the file path, so that they are unique in the workspace.

### Dynamic Blocks [[dynamic_blocks: text]]

- about: [[#cli]]

An object of kind `Query` with a `sql` field stores a query; run it by its id:

```markdown
# Open orders [[open_orders: Query]]

- sql: SELECT __id FROM objects WHERE __kind = 'Order'
```

```bash
zymc query ./shop "#open_orders"
```

## Validation [[validation: Validation]]

- depends: [[#reference]], [[#syntax]]

### Commands [[validation_commands: text]]

- about: [[#cli]]

```bash
zymc parse -i services.zym.md > /dev/null    # one file: exit 1 on parsing errors
zymc workspace validate ./shop                 # the workspace: exit 1 on any error
```

Through the MCP server the same check is the tool `zymc_validate_references` (optionally for one `file`) and the resource `zymc://diagnostics?path=<dir>`. Its diagnostics carry codes instead of type names:

| Code | Problem |
|---|---|
| ZYMC001 | broken link: the reference names no object |
| ZYMC002 | ambiguous reference: several objects match |
| ZYMC003 | duplicate id |
| ZYMC004 | a workspace declared outside readme.zym.md |
| ZYMC009 | ambiguous field reference: an object and a field match |

At most 200 diagnostics are listed; `count`, `truncated` and `remaining` tell how many there are in all.

### Error Format [[validation_error_format: text]]

`zymc workspace validate` prints a JSON array; each record has the keys `type`, `message`, `file`, `line`, `objectId`, `fieldName`, `reference`, `candidates` and `severity`, with null for what does not apply:

```json example
[
  {
    "type": "broken_link",
    "message": "Object 'ledgr' not found",
    "file": "services.zym.md",
    "line": 4,
    "objectId": "billing_api",
    "fieldName": null,
    "reference": "[[ledgr]]",
    "candidates": null,
    "severity": "error"
  }
]
```

### Error Types [[validation_error_types: text]]

| Type | Meaning | Fix |
|---|---|---|
| `broken_link` | a reference names no object | correct the id or create the object |
| `ambiguous_reference` | a reference names several objects | qualify it with a namespace or rename one object |
| `ambiguous_field_reference` | a dotted reference names both an object and a field | rename one of them |
| `duplicate_id` | two objects share an id | rename one |
| `broken_parent` | a child's parent link names no object | fix the heading structure |
| `nested_workspace` | a workspace folder inside another workspace | compose them with `--with` instead |
| `workspace_in_wrong_file` | a `__Workspace` outside the root readme.zym.md | move it into readme.zym.md |
| parsing errors | a malformed construct, such as `mixed_array` or `unsupported_number_format` | rewrite the construct |

### Pre-Commit Checklist [[pre_commit_checklist: text]]

- Every object heading has an explicit id.
- Field keys are lower case words with underscores.
- `true`, `false` and `null` are lower case.
- `zymc parse` reports no parsing errors for each changed file.
- `zymc workspace validate` prints an empty array.
- The file is in canonical form (parse, then rebuild).

### What Is Normal [[validation_normals: text]]

A clean workspace validates to an empty array. Documentation that shows references in its examples stays clean when those examples are fenced with the `example` modifier, as in this guide; a reference to a made-up id outside such a fence is reported as a broken link, and that report is expected only in drafts that are still being written.

## CLI [[cli: CLI]]

- depends: [[#workspace]], [[#validation]]

### Parse — ZYM.md → JSON [[cmd_parse: text]]

```bash
zymc parse -i services.zym.md                  # standard JSON on standard output
zymc parse -i services.zym.md -f full -o out.json
cat services.zym.md | zymc parse --no-pretty --no-comments
```

`--format` (`-f`) is `minimal`, `standard` (the default) or `full`. Exit status 1 when the output holds `__ParsingError` objects.

### Rebuild — JSON → ZYM.md [[cmd_rebuild: text]]

```bash
zymc rebuild -i out.json -o services.zym.md
```

The input is a document JSON array; the output ends in exactly one line break.

### Formatting (parse → rebuild) [[cmd_lint: text]]

```bash
zymc parse -i services.zym.md | zymc rebuild -o services.zym.md
```

Parsing and rebuilding writes the canonical form of the document.

### Workspace Parse [[cmd_workspace_parse: text]]

- about: [[#workspace]]

```bash
zymc workspace parse ./shop
zymc workspace parse -w ./shop -w ./common -f minimal
```

Prints one JSON object with `root`, `workspaces`, `files`, `objects`, `index` and `errors`.

### Workspace Validate [[cmd_workspace_validate: text]]

- about: [[#workspace]], [[#validation]]

```bash
zymc workspace validate ./shop
zymc workspace validate -w ./shop -w ./common
```

Exit status 0 for an empty array, 1 when there are errors, 2 when the workspace cannot be loaded.

### Query — SQL Queries [[cmd_query: text]]

- about: [[#workspace]]

```bash
zymc query ./shop "SELECT __id, __kind FROM objects ORDER BY __id"
zymc query ./shop "#open_orders" -f json
zymc query -w ./shop -w ./common "SELECT count(*) FROM edges"
zymc query ./shop .tables
```

The tables are `objects` (`__workspace`, `__namespace`, `__id`, `__global_id`, `__kind`, `__label`, `__local_id`, `__file`, `__parent`, `__line`, `__level`, `data`) and `edges` (`source_id`, `source_field`, `target_id`, `edge_type`, `target_field`, `__workspace`). The dot-commands `.tables`, `.schema` and `.help` describe them. The `data` column holds the whole object as JSON, so user fields are read with SQLite's JSON functions:

```sql
SELECT __id, json_extract(data, '$.port') AS port FROM objects WHERE __kind = 'Service';
```

The default output is a text table; `-f json` prints the columns and the rows:

```text
__id   | __kind
-------+--------
api    | Service
web    | Service
```

```json
{"columns": ["__id", "__kind"], "rows": [["api", "Service"], ["web", "Service"]]}
```

A failed query prints "Error: " and the message on standard error and exits with status 1.

### Parsers [[parsers: text]]

This build has one implementation, the `zymc` executable, a C++ program. Build it from the source tree with `make build` (it installs its build dependencies with `make deps`); the binary is then `build/zymc`. The same binary serves editors and agents:

- `zymc lsp` is a language server on standard input and output: diagnostics, completion inside double brackets, hover, go to definition, find references, symbols and rename.
- `zymc mcp` is a Model Context Protocol server on standard input and output with 14 tools and 4 resources. Every tool takes a `path` inside the workspace and reads the workspace afresh, so edits are seen at once. `--force-root DIR` refuses every path outside DIR; `-w PATH` (repeatable) answers every call over that fixed set of workspaces.
- `zymc lsp-debug WORKSPACE -c '{"command": "zymc.getWorkspaceTree", "arguments": []}'` prints a workspace tree without a server.

### Agent Workflow [[agent_workflow: text]]

- about: [[#validation]]

1. Read the workspace: `zymc workspace parse ./shop -f minimal`, or the MCP tools (`zymc_describe_metamodel` first, then `zymc_search_objects`, `zymc_describe_object` and `zymc_query_sql`).
2. Edit the files.
3. Parse each changed file and fix every parsing error.
4. Validate the workspace and fix every broken or ambiguous reference.
5. Format each changed file: parse, then rebuild.

To rename an object, ask `zymc_rename_object` for the edits first: it writes nothing and lists every definition and reference to change, descendants included.

## Common Errors [[common_errors: NarrativeDoc]]

- about: [[#validation]], [[#syntax]]

### Missing Explicit ID [[err_missing_id: text]]

- about: [[#syntax]]

❌ Wrong: a heading with only a kind gets a generated id that nobody can reference.

```markdown
# Billing API [[:Service]]
```

✅ Fixed:

```markdown
# Billing API [[billing_api: Service]]
```

### Invalid Field Key [[err_invalid_key: text]]

- about: [[#syntax]]

❌ Wrong: a key with blanks is not a field, the item is kept as a comment.

```markdown
- Owner Team: payments
```

✅ Fixed:

```markdown
- owner_team: payments
```

### Case-Sensitive Types [[err_case_types: text]]

- about: [[#syntax]]

❌ Wrong: `True` and `NULL` are strings, not a boolean and null.

```markdown
- enabled: True
```

✅ Fixed:

```markdown
- enabled: true
```

### Broken Link [[err_broken_link: text]]

- about: [[#reference]]

❌ Wrong: the id is misspelt.

```markdown example
- calls: [[#ledgr]]
```

✅ Fixed:

```markdown example
- calls: [[#ledger]]
```

### Ambiguous Reference [[err_ambiguous_ref: text]]

- about: [[#reference]], [[#workspace]]

❌ Wrong: `orders` exists in two namespaces.

```markdown example
- reads: [[#orders]]
```

✅ Fixed:

```markdown example
- reads: [[#storage:orders]]
```

### Nested Lists in Fields [[err_nested_lists: text]]

- about: [[#syntax]]

❌ Wrong: a field item with a nested list.

```markdown
- regions:
  - north
  - south
```

✅ Fixed:

```markdown
- regions: [north, south]
```

### Numbered Lists in Arrays [[err_numbered_lists: text]]

- about: [[#syntax]]

❌ Wrong: a numbered list under an array heading.

```markdown
## Regions [[regions: array]]

1. north
2. south
```

✅ Fixed:

```markdown
## Regions [[regions: array]]

- north
- south
```

## Practical Examples [[examples: NarrativeDoc]]

- about: [[#syntax]], [[#reference]]

### Database Schema [[uc_database: text]]

```markdown example
# Orders [[orders: Table]]

- engine: sqlite
- owner: [[#shop_team]]

## Columns [[columns: [Column]]]

| name | type | nullable |
|---|---|---|
| id | integer | false |
| customer | text | false |
| total | decimal | true |

## Indexes [[indexes: [Index]]]

### By customer [[by_customer]]

- columns: [customer]
- unique: false
```

### Microservice Architecture [[uc_microservices: text]]

```markdown example
# Checkout [[checkout: Service]]

- port: 8081
- depends: [[#payments]], [[#inventory]]

## Routes [[routes: [Route]]]

### Create order [[create]]

- method: POST
- path: /orders

# Payments [[payments: Service]]

- port: 8082

# Inventory [[inventory: Service]]

- port: 8083
```

### Configuration [[uc_config: text]]

````markdown
# Production [[production: Environment]]

- region: north
- replicas: 3
- debug: false

## Settings [[settings: yaml]]

```yaml
database:
  host: db.example.test
  pool: 20
cache:
  ttl_seconds: 300
```
````
)ZYMGUIDE";

}  // namespace

// Returns a view of static storage, so callers may keep it for the life of the program and need no
// copy. Its length is fixed at compile time and leaves out the terminating zero. The text begins
// directly with the title heading, since the literal opens on that line, and ends with a line
// break after the last fence. Each call gives the same bytes, whatever workspace is being served,
// so facts in the guide such as tool counts, limits and error codes have to be edited by hand when
// the program changes.
std::string_view agent_guide() { return kGuide; }

}  // namespace zymc::mcp
