// The reference Sparkplug B payload code, for the terminal's tests:
//   node spb.js decode FILE...   each payload as one line of JSON on standard output
//   node spb.js encode FILE      the payload described by the JSON on standard input, into FILE
'use strict';
const fs = require('fs');
const spb = require('sparkplug-payload').get('spBv1.0');

// 64-bit values come as Long objects; the tests' figures all fit a double.
function plain(key, value) {
    if (value && typeof value === 'object' && 'low' in value && 'high' in value &&
        typeof value.toString === 'function')
        return Number(value.toString());
    return value;
}

const [mode, ...files] = process.argv.slice(2);
if (mode === 'decode') {
    for (const f of files) {
        try {
            console.log(JSON.stringify(spb.decodePayload(fs.readFileSync(f)), plain));
        } catch (e) {
            console.log(JSON.stringify({error: String(e)}));
        }
    }
} else if (mode === 'encode') {
    fs.writeFileSync(files[0], spb.encodePayload(JSON.parse(fs.readFileSync(0, 'utf8'))));
} else {
    console.error('usage: spb.js decode FILE... | encode FILE');
    process.exit(2);
}
