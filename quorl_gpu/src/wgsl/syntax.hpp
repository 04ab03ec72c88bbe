#pragma once
// The syntax tree of a WGSL module. Types are written as expressions (an
// identifier with template arguments), as the grammar allows both in the
// same places.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "quorl_core/src/result.hpp"

namespace quorl_gpu::wgsl::syntax {

struct Pos {
  std::uint32_t line = 1;
  std::uint32_t col = 1;
};

struct Expr;
using ExprPtr = std::unique_ptr<Expr>;

enum class ExprKind : std::uint8_t { ident, int_lit, float_lit, bool_lit, unary, binary, call, member, index };

struct Expr {
  ExprKind kind = ExprKind::ident;
  Pos pos;
  std::string name;            // ident, call (callee), member, unary/binary operator
  std::vector<ExprPtr> targs;  // ident and call: template arguments
  std::vector<ExprPtr> args;   // call arguments; unary: [a]; binary, index: [a, b]; member: [a]
  std::uint64_t int_value = 0;
  double float_value = 0.0;
  char suffix = 0;  // literals: 'i', 'u', 'f' or 0 (abstract)
  bool bool_value = false;
};

struct Attr {
  Pos pos;
  std::string name;
  std::vector<ExprPtr> args;
};

struct Stmt;
using StmtPtr = std::unique_ptr<Stmt>;

enum class StmtKind : std::uint8_t {
  block,
  let,
  var,
  constant,
  assign,  // name: "=" or the compound operator ("+=", ...); a null target is the phony "_"
  increment,
  decrement,
  call,
  if_,
  switch_,
  loop,
  for_,
  while_,
  break_,
  continue_,
  return_,
  discard,
  const_assert,
};

struct SwitchClause {
  Pos pos;
  std::vector<ExprPtr> selectors;  // a null entry is "default"
  StmtPtr body;                    // block
};

struct Stmt {
  StmtKind kind = StmtKind::block;
  Pos pos;
  std::string name;               // declared name, assignment operator
  ExprPtr type;                   // declarations
  ExprPtr expr;                   // initializer, value, condition, callee call, switch selector
  ExprPtr target;                 // assignment / increment target
  std::vector<StmtPtr> body;      // block statements
  StmtPtr then_block, else_stmt;  // if; loop: then_block = body, else_stmt = continuing (block)
  ExprPtr break_if;               // loop's continuing "break if"
  StmtPtr init, update;           // for
  std::vector<SwitchClause> clauses;
};

struct Member {
  Pos pos;
  std::vector<Attr> attrs;
  std::string name;
  ExprPtr type;
};

struct StructDecl {
  Pos pos;
  std::string name;
  std::vector<Member> members;
};

struct GlobalVar {
  Pos pos;
  std::vector<Attr> attrs;
  std::string space;   // "" (handle), "private", "uniform", "storage", "immediate", "push_constant", "workgroup"
  std::string access;  // storage: "read" (default) or "read_write"
  std::string name;
  ExprPtr type;
  ExprPtr init;
};

struct ConstDecl {
  Pos pos;
  std::string name;
  ExprPtr type;
  ExprPtr init;
};

struct Alias {
  Pos pos;
  std::string name;
  ExprPtr type;
};

struct Param {
  Pos pos;
  std::vector<Attr> attrs;
  std::string name;
  ExprPtr type;
};

struct FnDecl {
  Pos pos;
  std::vector<Attr> attrs;
  std::string name;
  std::vector<Param> params;
  std::vector<Attr> ret_attrs;
  ExprPtr ret;
  StmtPtr body;
};

enum class DeclKind : std::uint8_t { struct_, var, constant, alias, fn };

struct DeclRef {
  DeclKind kind;
  std::size_t index;
};

struct Tree {
  std::vector<StructDecl> structs;
  std::vector<GlobalVar> vars;
  std::vector<ConstDecl> consts;
  std::vector<Alias> aliases;
  std::vector<FnDecl> fns;
  std::vector<DeclRef> order;  // declarations in source order
};

// "<line>:<col>: <message>"
quorl::Error error_at(Pos pos, std::string_view message);

quorl::Result<Tree> parse_tree(std::string_view text);

}  // namespace quorl_gpu::wgsl::syntax
