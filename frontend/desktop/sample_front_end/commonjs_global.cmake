# Wraps a CommonJS module as a page script that defines its exports as a global.
#   cmake -DINPUT=module.js -DOUTPUT=script.js -DNAME=global -P commonjs_global.cmake
file(READ "${INPUT}" _source)
file(WRITE "${OUTPUT}"
     "var ${NAME} = (function () {\nvar module = { exports: {} };\nvar exports = module.exports;\n"
     "${_source}\nreturn module.exports;\n})();\n")
