// Lexer and recursive-descent parser of WGSL. Failures unwind to
// parse_tree as one private exception and come back as error values.
#include <fmt/format.h>
#include <charconv>
#include <cmath>
#include <string_view>

#include "quorl_gpu/src/wgsl/syntax.hpp"

namespace quorl_gpu::wgsl::syntax {

quorl::Error error_at(Pos pos, std::string_view message) {
  return quorl::err(fmt::format("{}:{}: {}", pos.line, pos.col, message));
}

namespace {

struct Failure {
  Pos pos;
  std::string message;
};

[[noreturn]] void fail(Pos pos, std::string message) { throw Failure{pos, std::move(message)}; }

enum class Tok : std::uint8_t { end, ident, int_lit, float_lit, punct };

struct Token {
  Tok kind = Tok::end;
  Pos pos;
  std::string_view text;
  std::uint64_t int_value = 0;
  double float_value = 0.0;
  char suffix = 0;
};

constexpr int kMaxDepth = 200;  // nesting of expressions and statements

bool is_ident_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

class Lexer {
 public:
  explicit Lexer(std::string_view text) : s_(text) {}

  std::vector<Token> run() {
    std::vector<Token> out;
    for (;;) {
      skip_space();
      Token t;
      t.pos = pos_;
      if (i_ >= s_.size()) {
        out.push_back(t);
        return out;
      }
      char c = s_[i_];
      if (is_ident_start(c)) {
        std::size_t b = i_;
        while (i_ < s_.size() && (is_ident_start(s_[i_]) || is_digit(s_[i_]))) advance();
        t.kind = Tok::ident;
        t.text = s_.substr(b, i_ - b);
        if (t.text.size() >= 2 && t.text[0] == '_' && t.text[1] == '_')
          fail(t.pos, "identifiers must not start with two underscores");
      } else if (is_digit(c) || (c == '.' && i_ + 1 < s_.size() && is_digit(s_[i_ + 1]))) {
        number(t);
      } else {
        punct(t);
      }
      out.push_back(t);
    }
  }

 private:
  void advance() {
    if (s_[i_] == '\n') {
      ++pos_.line;
      pos_.col = 1;
    } else {
      ++pos_.col;
    }
    ++i_;
  }

  void skip_space() {
    while (i_ < s_.size()) {
      char c = s_[i_];
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
        advance();
      } else if (c == '/' && i_ + 1 < s_.size() && s_[i_ + 1] == '/') {
        while (i_ < s_.size() && s_[i_] != '\n') advance();
      } else if (c == '/' && i_ + 1 < s_.size() && s_[i_ + 1] == '*') {
        Pos start = pos_;
        int depth = 0;
        do {
          if (i_ + 1 < s_.size() && s_[i_] == '/' && s_[i_ + 1] == '*') {
            ++depth;
            advance();
            advance();
          } else if (i_ + 1 < s_.size() && s_[i_] == '*' && s_[i_ + 1] == '/') {
            --depth;
            advance();
            advance();
          } else if (i_ < s_.size()) {
            advance();
          } else {
            fail(start, "unterminated block comment");
          }
        } while (depth > 0);
      } else {
        return;
      }
    }
  }

  void number(Token& t) {
    std::size_t b = i_;
    bool is_float = false;
    if (s_[i_] == '0' && i_ + 1 < s_.size() && (s_[i_ + 1] == 'x' || s_[i_ + 1] == 'X')) {
      advance();
      advance();
      std::size_t db = i_;
      while (i_ < s_.size() && is_hex(s_[i_])) advance();
      if (i_ == db) fail(t.pos, "hexadecimal literal without digits");
      if (i_ < s_.size() && (s_[i_] == '.' || s_[i_] == 'p' || s_[i_] == 'P'))
        fail(t.pos, "hexadecimal float literals are not supported");
      std::string_view digits = s_.substr(db, i_ - db);
      std::uint64_t v = 0;
      auto r = std::from_chars(digits.data(), digits.data() + digits.size(), v, 16);
      if (r.ec != std::errc() || v > 0xFFFFFFFFull * 2 + 1) fail(t.pos, "integer literal out of range");
      t.int_value = v;
      t.kind = Tok::int_lit;
    } else {
      while (i_ < s_.size() && is_digit(s_[i_])) advance();
      if (i_ < s_.size() && s_[i_] == '.') {
        is_float = true;
        advance();
        while (i_ < s_.size() && is_digit(s_[i_])) advance();
      }
      if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
        is_float = true;
        advance();
        if (i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '-')) advance();
        std::size_t eb = i_;
        while (i_ < s_.size() && is_digit(s_[i_])) advance();
        if (i_ == eb) fail(t.pos, "exponent without digits");
      }
      std::string_view body = s_.substr(b, i_ - b);
      if (i_ < s_.size() && (s_[i_] == 'f' || s_[i_] == 'h')) {
        if (s_[i_] == 'h') fail(t.pos, "f16 literals are not supported");
        is_float = true;
        t.suffix = 'f';
        advance();
      }
      if (is_float) {
        double v = 0.0;
        auto r = std::from_chars(body.data(), body.data() + body.size(), v);
        if (r.ec == std::errc::result_out_of_range || !std::isfinite(v)) fail(t.pos, "float literal out of range");
        if (r.ec != std::errc()) fail(t.pos, "malformed float literal");
        t.float_value = v;
        t.kind = Tok::float_lit;
      } else {
        if (body.size() > 1 && body[0] == '0') fail(t.pos, "decimal literals must not have leading zeros");
        std::uint64_t v = 0;
        auto r = std::from_chars(body.data(), body.data() + body.size(), v);
        if (r.ec != std::errc() || v > (1ull << 62)) fail(t.pos, "integer literal out of range");
        t.int_value = v;
        t.kind = Tok::int_lit;
      }
    }
    if (t.kind == Tok::int_lit && i_ < s_.size() && (s_[i_] == 'i' || s_[i_] == 'u')) {
      t.suffix = s_[i_];
      advance();
    }
    if (i_ < s_.size() && (is_ident_start(s_[i_]) || is_digit(s_[i_]))) fail(t.pos, "malformed numeric literal");
    t.text = s_.substr(b, i_ - b);
  }

  void punct(Token& t) {
    static constexpr std::string_view kThree[] = {">>=", "<<="};
    static constexpr std::string_view kTwo[] = {"->", "&&", "||", "==", "!=", "<=", ">=", "<<", ">>", "+=",
                                                "-=", "*=", "/=", "%=", "&=", "|=", "^=", "++", "--"};
    static constexpr std::string_view kOne = "(){}[]<>;:,.@=+-*/%&|^!~";
    t.kind = Tok::punct;
    std::string_view rest = s_.substr(i_);
    for (auto p : kThree) {
      if (rest.starts_with(p)) return take(t, p.size());
    }
    for (auto p : kTwo) {
      if (rest.starts_with(p)) return take(t, p.size());
    }
    if (kOne.find(rest[0]) != std::string_view::npos) return take(t, 1);
    unsigned char c = static_cast<unsigned char>(rest[0]);
    if (c >= 0x20 && c < 0x7f) fail(t.pos, fmt::format("unexpected character '{}'", rest[0]));
    fail(t.pos, fmt::format("unexpected byte {:#04x}", c));
  }

  void take(Token& t, std::size_t n) {
    t.text = s_.substr(i_, n);
    for (std::size_t k = 0; k < n; ++k) advance();
  }

  std::string_view s_;
  std::size_t i_ = 0;
  Pos pos_;
};

// Identifiers that open a template list when followed by '<'.
bool takes_template(std::string_view name) {
  static constexpr std::string_view kNames[] = {"vec2",
                                                "vec3",
                                                "vec4",
                                                "mat2x2",
                                                "mat2x3",
                                                "mat2x4",
                                                "mat3x2",
                                                "mat3x3",
                                                "mat3x4",
                                                "mat4x2",
                                                "mat4x3",
                                                "mat4x4",
                                                "array",
                                                "ptr",
                                                "atomic",
                                                "bitcast",
                                                "texture_1d",
                                                "texture_2d",
                                                "texture_2d_array",
                                                "texture_3d",
                                                "texture_cube",
                                                "texture_cube_array",
                                                "texture_multisampled_2d",
                                                "texture_storage_1d",
                                                "texture_storage_2d",
                                                "texture_storage_2d_array",
                                                "texture_storage_3d"};
  for (auto n : kNames) {
    if (n == name) return true;
  }
  return false;
}

class Parser {
 public:
  explicit Parser(std::vector<Token> toks) : t_(std::move(toks)) {}

  Tree run() {
    Tree tree;
    while (peek().kind != Tok::end) global(tree);
    return tree;
  }

 private:
  const Token& peek(std::size_t k = 0) const { return t_[std::min(i_ + k, t_.size() - 1)]; }
  bool is(std::string_view p, std::size_t k = 0) const {
    const Token& t = peek(k);
    return (t.kind == Tok::punct || t.kind == Tok::ident) && t.text == p;
  }
  bool accept(std::string_view p) {
    if (!is(p)) return false;
    ++i_;
    return true;
  }
  Token next() {
    Token t = peek();
    if (t.kind != Tok::end) ++i_;
    return t;
  }
  [[noreturn]] void unexpected(std::string_view wanted) {
    const Token& t = peek();
    if (t.kind == Tok::end) fail(t.pos, fmt::format("expected {}, found the end of the text", wanted));
    fail(t.pos, fmt::format("expected {}, found '{}'", wanted, t.text));
  }
  void expect(std::string_view p) {
    if (!accept(p)) unexpected(fmt::format("'{}'", p));
  }
  // '>' closing a template list; splits '>>', '>=' and '>>='.
  void expect_template_close() {
    Token& t = t_[i_];
    if (t.kind == Tok::punct && t.text.size() > 1 && t.text[0] == '>') {
      t.text.remove_prefix(1);
      ++t.pos.col;
      return;
    }
    expect(">");
  }
  std::string ident(std::string_view what = "an identifier") {
    if (peek().kind != Tok::ident) unexpected(what);
    return std::string(next().text);
  }

  struct Depth {
    explicit Depth(Parser& p) : p_(p) {
      if (++p_.depth_ > kMaxDepth) fail(p_.peek().pos, "nesting too deep");
    }
    ~Depth() { --p_.depth_; }
    Parser& p_;
  };

  std::vector<Attr> attrs() {
    std::vector<Attr> out;
    while (is("@")) {
      Attr a;
      a.pos = next().pos;
      a.name = ident("an attribute name");
      if (accept("(")) {
        while (!is(")")) {
          a.args.push_back(expr());
          if (!accept(",")) break;
        }
        expect(")");
      }
      out.push_back(std::move(a));
    }
    return out;
  }

  void global(Tree& tree) {
    if (accept(";")) return;
    Pos pos = peek().pos;
    if (is("enable") || is("requires") || is("diagnostic")) {
      std::string what(next().text);
      if (what == "enable") fail(pos, "extensions are not supported");
      while (!is(";") && peek().kind != Tok::end) next();
      expect(";");
      return;
    }
    std::vector<Attr> as = attrs();
    pos = peek().pos;
    if (accept("struct")) {
      if (!as.empty()) fail(as[0].pos, "attributes are not allowed on a struct");
      StructDecl s;
      s.pos = peek().pos;
      s.name = ident();
      expect("{");
      while (!is("}")) {
        Member m;
        m.attrs = attrs();
        m.pos = peek().pos;
        m.name = ident("a member name");
        expect(":");
        m.type = type();
        s.members.push_back(std::move(m));
        if (!accept(",")) break;
      }
      expect("}");
      accept(";");
      tree.order.push_back({DeclKind::struct_, tree.structs.size()});
      tree.structs.push_back(std::move(s));
    } else if (accept("var")) {
      GlobalVar v;
      v.pos = pos;
      v.attrs = std::move(as);
      if (accept("<")) {
        v.space = ident("an address space");
        if (accept(",")) v.access = ident("an access mode");
        expect_template_close();
      }
      v.pos = peek().pos;
      v.name = ident();
      if (accept(":")) v.type = type();
      if (accept("=")) v.init = expr();
      expect(";");
      tree.order.push_back({DeclKind::var, tree.vars.size()});
      tree.vars.push_back(std::move(v));
    } else if (accept("const") || is("override")) {
      if (is("override")) fail(pos, "override declarations are not supported");
      ConstDecl c;
      c.pos = peek().pos;
      c.name = ident();
      if (accept(":")) c.type = type();
      expect("=");
      c.init = expr();
      expect(";");
      tree.order.push_back({DeclKind::constant, tree.consts.size()});
      tree.consts.push_back(std::move(c));
    } else if (is("let")) {
      fail(pos, "'let' is not allowed at module scope");
    } else if (accept("alias")) {
      Alias a;
      a.pos = peek().pos;
      a.name = ident();
      expect("=");
      a.type = type();
      expect(";");
      tree.order.push_back({DeclKind::alias, tree.aliases.size()});
      tree.aliases.push_back(std::move(a));
    } else if (accept("fn")) {
      FnDecl f;
      f.pos = peek().pos;
      f.attrs = std::move(as);
      f.name = ident("a function name");
      expect("(");
      while (!is(")")) {
        Param p;
        p.attrs = attrs();
        p.pos = peek().pos;
        p.name = ident("a parameter name");
        expect(":");
        p.type = type();
        f.params.push_back(std::move(p));
        if (!accept(",")) break;
      }
      expect(")");
      if (accept("->")) {
        f.ret_attrs = attrs();
        f.ret = type();
      }
      f.body = block();
      tree.order.push_back({DeclKind::fn, tree.fns.size()});
      tree.fns.push_back(std::move(f));
    } else if (accept("const_assert")) {
      fail(pos, "const_assert is not supported");
    } else {
      unexpected("a declaration");
    }
  }

  ExprPtr type() {
    Depth d(*this);
    auto e = std::make_unique<Expr>();
    e->pos = peek().pos;
    e->kind = ExprKind::ident;
    e->name = ident("a type");
    if (accept("<")) {
      for (;;) {
        e->targs.push_back(template_arg());
        if (!accept(",")) break;
        if (is(">") || is(">>") || is(">=") || is(">>=")) break;
      }
      expect_template_close();
    }
    return e;
  }

  // A template argument: a type, an enumerant or an expression (array size).
  ExprPtr template_arg() {
    if (peek().kind == Tok::ident && !is("(", 1)) return type();
    return shift_expr();
  }

  StmtPtr block() {
    Depth d(*this);
    auto s = std::make_unique<Stmt>();
    s->kind = StmtKind::block;
    s->pos = peek().pos;
    expect("{");
    while (!is("}")) {
      if (peek().kind == Tok::end) unexpected("'}'");
      if (accept(";")) continue;
      s->body.push_back(statement());
    }
    expect("}");
    return s;
  }

  StmtPtr make(StmtKind k, Pos pos) {
    auto s = std::make_unique<Stmt>();
    s->kind = k;
    s->pos = pos;
    return s;
  }

  StmtPtr statement() {
    Depth d(*this);
    if (is("@")) {
      std::vector<Attr> as = attrs();
      (void)as;  // statement attributes (diagnostics) carry no meaning here
    }
    Pos pos = peek().pos;
    if (is("{")) return block();
    if (accept("return")) {
      auto s = make(StmtKind::return_, pos);
      if (!is(";")) s->expr = expr();
      expect(";");
      return s;
    }
    if (accept("if")) return if_rest(pos);
    if (accept("switch")) {
      auto s = make(StmtKind::switch_, pos);
      s->expr = expr();
      attrs();
      expect("{");
      while (!is("}")) {
        SwitchClause c;
        c.pos = peek().pos;
        if (accept("default")) {
          c.selectors.push_back(nullptr);
        } else if (accept("case")) {
          for (;;) {
            if (accept("default")) {
              c.selectors.push_back(nullptr);
            } else {
              c.selectors.push_back(expr());
            }
            if (!accept(",")) break;
            if (is(":") || is("{")) break;
          }
        } else {
          unexpected("'case' or 'default'");
        }
        accept(":");
        c.body = block();
        s->clauses.push_back(std::move(c));
      }
      expect("}");
      return s;
    }
    if (accept("loop")) {
      auto s = make(StmtKind::loop, pos);
      attrs();
      expect("{");
      auto body = make(StmtKind::block, pos);
      while (!is("}")) {
        if (peek().kind == Tok::end) unexpected("'}'");
        if (accept(";")) continue;
        if (is("continuing")) {
          Pos cp = next().pos;
          auto cont = make(StmtKind::block, cp);
          expect("{");
          while (!is("}")) {
            if (peek().kind == Tok::end) unexpected("'}'");
            if (accept(";")) continue;
            if (is("break") && is("if", 1)) {
              next();
              next();
              s->break_if = expr();
              expect(";");
              if (!is("}")) unexpected("'}' after 'break if'");
              break;
            }
            cont->body.push_back(statement());
          }
          expect("}");
          s->else_stmt = std::move(cont);
          if (!is("}")) unexpected("'}' after the continuing block");
          break;
        }
        body->body.push_back(statement());
      }
      expect("}");
      s->then_block = std::move(body);
      return s;
    }
    if (accept("for")) {
      auto s = make(StmtKind::for_, pos);
      expect("(");
      if (!is(";")) s->init = simple_statement();
      expect(";");
      if (!is(";")) s->expr = expr();
      expect(";");
      if (!is(")")) s->update = simple_statement();
      expect(")");
      s->then_block = block();
      return s;
    }
    if (accept("while")) {
      auto s = make(StmtKind::while_, pos);
      s->expr = expr();
      s->then_block = block();
      return s;
    }
    if (accept("break")) {
      if (is("if")) fail(pos, "'break if' is only allowed at the end of a continuing block");
      expect(";");
      return make(StmtKind::break_, pos);
    }
    if (accept("continue")) {
      expect(";");
      return make(StmtKind::continue_, pos);
    }
    if (accept("discard")) {
      expect(";");
      return make(StmtKind::discard, pos);
    }
    if (accept("const_assert")) fail(pos, "const_assert is not supported");
    auto s = simple_statement();
    expect(";");
    return s;
  }

  StmtPtr if_rest(Pos pos) {
    auto s = make(StmtKind::if_, pos);
    s->expr = expr();
    s->then_block = block();
    if (accept("else")) {
      Pos ep = peek().pos;
      if (accept("if")) {
        s->else_stmt = if_rest(ep);
      } else {
        s->else_stmt = block();
      }
    }
    return s;
  }

  // Declarations, assignments, increments and calls (no trailing ';').
  StmtPtr simple_statement() {
    Pos pos = peek().pos;
    if (is("let") || is("var") || is("const")) {
      std::string_view kw = next().text;
      auto s = make(kw == "let" ? StmtKind::let : kw == "var" ? StmtKind::var : StmtKind::constant, pos);
      if (kw == "var" && accept("<")) {
        std::string space = ident("an address space");
        if (space != "function") fail(pos, "function-scope variables must be in the function address space");
        expect_template_close();
      }
      s->pos = peek().pos;
      s->name = ident();
      if (accept(":")) s->type = type();
      if (accept("=")) {
        s->expr = expr();
      } else if (kw != "var") {
        unexpected("'='");
      }
      return s;
    }
    if (is("_") && (is("=", 1))) {
      next();
      next();
      auto s = make(StmtKind::assign, pos);
      s->name.assign(1, '=');
      s->expr = expr();
      return s;
    }
    ExprPtr lhs = unary_expr();
    static constexpr std::string_view kAssign[] = {"=", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", "<<=", ">>="};
    for (auto op : kAssign) {
      if (is(op)) {
        next();
        auto s = make(StmtKind::assign, pos);
        s->name = std::string(op);
        s->target = std::move(lhs);
        s->expr = expr();
        return s;
      }
    }
    if (accept("++") || accept("--")) {
      auto s = make(t_[i_ - 1].text == "++" ? StmtKind::increment : StmtKind::decrement, pos);
      s->target = std::move(lhs);
      return s;
    }
    if (lhs->kind == ExprKind::call) {
      auto s = make(StmtKind::call, pos);
      s->expr = std::move(lhs);
      return s;
    }
    unexpected("an assignment or a call");
  }

  ExprPtr binary(std::string_view op, Pos pos, ExprPtr a, ExprPtr b) {
    auto e = std::make_unique<Expr>();
    e->kind = ExprKind::binary;
    e->pos = pos;
    e->name = std::string(op);
    e->args.push_back(std::move(a));
    e->args.push_back(std::move(b));
    return e;
  }

  ExprPtr expr() {
    Depth d(*this);
    ExprPtr a = relational_expr();
    // Short-circuit and bitwise operators: one kind per chain.
    static constexpr std::string_view kChains[] = {"&&", "||", "&", "|", "^"};
    for (auto op : kChains) {
      if (is(op)) {
        while (is(op)) {
          Pos p = next().pos;
          a = binary(op, p, std::move(a), relational_expr());
        }
        for (auto other : kChains) {
          if (is(other)) fail(peek().pos, "mixing these operators needs parentheses");
        }
        return a;
      }
    }
    return a;
  }

  ExprPtr relational_expr() {
    ExprPtr a = shift_expr();
    static constexpr std::string_view kRel[] = {"==", "!=", "<=", ">=", "<", ">"};
    for (auto op : kRel) {
      if (is(op)) {
        Pos p = next().pos;
        a = binary(op, p, std::move(a), shift_expr());
        for (auto other : kRel) {
          if (is(other)) fail(peek().pos, "comparisons do not chain");
        }
        return a;
      }
    }
    return a;
  }

  ExprPtr shift_expr() {
    Depth d(*this);
    ExprPtr a = additive_expr();
    if (is("<<") || is(">>")) {
      std::string op(peek().text);
      Pos p = next().pos;
      a = binary(op, p, std::move(a), unary_expr());
    }
    return a;
  }

  ExprPtr additive_expr() {
    ExprPtr a = multiplicative_expr();
    while (is("+") || is("-")) {
      std::string op(peek().text);
      Pos p = next().pos;
      a = binary(op, p, std::move(a), multiplicative_expr());
    }
    return a;
  }

  ExprPtr multiplicative_expr() {
    ExprPtr a = unary_expr();
    while (is("*") || is("/") || is("%")) {
      std::string op(peek().text);
      Pos p = next().pos;
      a = binary(op, p, std::move(a), unary_expr());
    }
    return a;
  }

  ExprPtr unary_expr() {
    Depth d(*this);
    if (is("-") || is("!") || is("~") || is("*") || is("&")) {
      auto e = std::make_unique<Expr>();
      e->kind = ExprKind::unary;
      e->pos = peek().pos;
      e->name = std::string(next().text);
      e->args.push_back(unary_expr());
      return e;
    }
    return postfix(primary());
  }

  ExprPtr postfix(ExprPtr e) {
    for (;;) {
      if (is(".")) {
        Pos p = next().pos;
        auto m = std::make_unique<Expr>();
        m->kind = ExprKind::member;
        m->pos = p;
        m->name = ident("a member name");
        m->args.push_back(std::move(e));
        e = std::move(m);
      } else if (is("[")) {
        Pos p = next().pos;
        auto m = std::make_unique<Expr>();
        m->kind = ExprKind::index;
        m->pos = p;
        m->args.push_back(std::move(e));
        m->args.push_back(expr());
        expect("]");
        e = std::move(m);
      } else {
        return e;
      }
    }
  }

  ExprPtr primary() {
    Depth d(*this);
    const Token& t = peek();
    auto e = std::make_unique<Expr>();
    e->pos = t.pos;
    if (t.kind == Tok::int_lit) {
      e->kind = ExprKind::int_lit;
      e->int_value = t.int_value;
      e->suffix = t.suffix;
      next();
      return e;
    }
    if (t.kind == Tok::float_lit) {
      e->kind = ExprKind::float_lit;
      e->float_value = t.float_value;
      e->suffix = t.suffix;
      next();
      return e;
    }
    if (accept("(")) {
      ExprPtr inner = expr();
      expect(")");
      return inner;
    }
    if (t.kind == Tok::ident) {
      if (t.text == "true" || t.text == "false") {
        e->kind = ExprKind::bool_lit;
        e->bool_value = t.text == "true";
        next();
        return e;
      }
      e->kind = ExprKind::ident;
      e->name = std::string(next().text);
      if (takes_template(e->name) && accept("<")) {
        for (;;) {
          e->targs.push_back(template_arg());
          if (!accept(",")) break;
          if (is(">") || is(">>")) break;
        }
        expect_template_close();
      }
      if (accept("(")) {
        e->kind = ExprKind::call;
        while (!is(")")) {
          e->args.push_back(expr());
          if (!accept(",")) break;
        }
        expect(")");
      }
      return e;
    }
    unexpected("an expression");
  }

  std::vector<Token> t_;
  std::size_t i_ = 0;
  int depth_ = 0;
};

}  // namespace

quorl::Result<Tree> parse_tree(std::string_view text) {
  try {
    std::vector<Token> toks = Lexer(text).run();
    return Parser(std::move(toks)).run();
  } catch (const Failure& f) {
    return error_at(f.pos, f.message);
  }
}

}  // namespace quorl_gpu::wgsl::syntax
